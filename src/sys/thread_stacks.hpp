#pragma once

// Stacks for short-lived worker threads, mapped once and lent again and again. A thread the
// C library gives a stack of its own maps and protects one, and both calls wait for every
// other change to the process's memory map; a stack lent from here costs neither.

#include <cstddef>
#include <span>
#include <vector>

namespace walltint {

// workerStackBytes is each lent stack's size, its guard page included: the least a thread of
// the run gets (threadStackBytes).
std::size_t workerStackBytes();

// ThreadStack is a lent stack: base is its lowest usable byte, size how many bytes follow.
struct ThreadStack {
    void* base = nullptr;
    std::size_t size = 0;
};

// StackLease holds up to count stacks while it lives and gives them back when it goes.
// Stacks come from those given back before, and when there are too few, from one new mapping
// for the rest, which the process then keeps; where the system maps no more, the lease holds
// fewer. Leases may be taken from any thread at once.
class StackLease {
public:
    explicit StackLease(std::size_t count);
    ~StackLease();
    StackLease(const StackLease&) = delete;
    StackLease& operator=(const StackLease&) = delete;

    std::span<const ThreadStack> stacks() const { return stacks_; }

private:
    std::vector<ThreadStack> stacks_;
};

}  // namespace walltint
