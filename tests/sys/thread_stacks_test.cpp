#include "sys/thread_stacks.hpp"

#include <gtest/gtest.h>

#include <set>

#include "sys/stack_limit.hpp"

namespace walltint {
namespace {

std::set<void*> bases(const StackLease& lease) {
    std::set<void*> found;
    for (const ThreadStack& stack : lease.stacks()) found.insert(stack.base);
    return found;
}

// A lease gets the stacks given back before, so the passes after the first map nothing; two
// leases held at once never share one. Each stack is at least a run's thread stack.
TEST(StackLease, LendsStacksAgainOnceGivenBackAndNeverTwiceAtOnce) {
    std::set<void*> first;
    {
        StackLease lease(6);
        ASSERT_EQ(lease.stacks().size(), 6u);
        first = bases(lease);
        for (const ThreadStack& stack : lease.stacks()) EXPECT_GE(stack.size, threadStackBytes);
    }
    StackLease again(6);
    EXPECT_EQ(bases(again), first);
    StackLease meanwhile(3);
    ASSERT_EQ(meanwhile.stacks().size(), 3u);
    for (void* base : bases(meanwhile)) EXPECT_FALSE(first.contains(base));
}

// Below every stack is a page no thread may write, so a thread that runs past its stack ends
// the process instead of writing into the next thread's.
TEST(StackLeaseDeathTest, EndsAThreadThatRunsPastItsStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            StackLease lease(1);
            auto* below = static_cast<volatile unsigned char*>(lease.stacks()[0].base) - 1;
            *below = 1;
        },
        "");
}

}  // namespace
}  // namespace walltint
