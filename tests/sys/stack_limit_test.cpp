#include "sys/stack_limit.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/emulation.hpp"
#include "support/processes.hpp"

namespace walltint {
namespace {

constexpr rlim_t KiB = 1024;

// threadStackSize is the stack that a thread started now gets.
std::size_t threadStackSize() {
    std::size_t size = 0;
    std::thread([&size] {
        pthread_attr_t attributes;
        ASSERT_EQ(::pthread_getattr_np(::pthread_self(), &attributes), 0);
        ::pthread_attr_getstacksize(&attributes, &size);
        ::pthread_attr_destroy(&attributes);
    }).join();
    return size;
}

// setDefaultThreadStack makes size the stack of threads started from now on, as the C
// library does at start from the soft stack limit.
void setDefaultThreadStack(std::size_t size) {
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_getattr_default_np(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, size), 0);
    ASSERT_EQ(::pthread_setattr_default_np(&attributes), 0);
    ::pthread_attr_destroy(&attributes);
}

// A launcher's small soft limit is raised, for the main thread and for the threads started
// later; a larger one is left as it is.
TEST(StackLimit, MakesRoomForTheRunsStack) {
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " keeps the stack limit to itself: the program's "
                        "setrlimit does not change it";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &saved), 0);
    pthread_attr_t savedThreads;
    ASSERT_EQ(::pthread_getattr_default_np(&savedThreads), 0);
    // A launcher's small limit, yet no smaller than the C library lets a thread's stack be
    // (128 KiB on aarch64).
    const rlim_t small = std::max(64 * KiB, static_cast<rlim_t>(::sysconf(_SC_THREAD_STACK_MIN)));
    for (rlim_t soft : {small, 8192 * KiB}) {
        SCOPED_TRACE(soft);
        rlimit limit = saved;
        limit.rlim_cur = soft;
        ASSERT_EQ(::setrlimit(RLIMIT_STACK, &limit), 0);
        setDefaultThreadStack(soft);

        ASSERT_TRUE(ensureStack());
        ASSERT_EQ(::getrlimit(RLIMIT_STACK, &limit), 0);
        EXPECT_EQ(limit.rlim_cur, std::max<rlim_t>(soft, runStackBytes));
        EXPECT_GE(threadStackSize(), std::max<rlim_t>(soft, threadStackBytes));
    }
    ::setrlimit(RLIMIT_STACK, &saved);
    ::pthread_setattr_default_np(&savedThreads);
    ::pthread_attr_destroy(&savedThreads);
}

TEST(StackLimit, HardLimitBelowTheNeedFails) {
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " keeps the stack limit to itself: the program's "
                        "setrlimit does not change it";
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{64 * KiB, 64 * KiB};
        if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(2);
        auto ensured = ensureStack();
        ::_exit(!ensured && ensured.error().text == "the hard limit is 64 KiB, a run needs 512 KiB"
                    ? 0
                    : 1);
    }
    int status = test::waitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

}  // namespace
}  // namespace walltint
