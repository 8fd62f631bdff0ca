#include "sys/thread_stacks.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>

#include "sys/pages.hpp"
#include "sys/stack_limit.hpp"

namespace walltint {
namespace {

// Pool is the stacks not lent at the moment; every stack of the process is in it or in a lease.
struct Pool {
    std::mutex mutex;
    std::vector<ThreadStack> free;

    // map adds up to count fresh stacks to free, in one mapping, each with a guard page below
    // it that ends a runaway thread instead of letting it write into its neighbour.
    void map(std::size_t count) {
        const std::size_t each = workerStackBytes();
        void* block = MAP_FAILED;
        // Fewer at a time where the whole does not fit.
        for (; count > 0; count /= 2) {
            block = ::mmap(nullptr, count * each, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
            if (block != MAP_FAILED) break;
        }
        if (block == MAP_FAILED) return;
        auto* bytes = static_cast<unsigned char*>(block);
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* stack = bytes + i * each;
            // A stack whose guard cannot be set goes unused rather than unguarded.
            if (::mprotect(stack, pageBytes(), PROT_NONE) == 0)
                free.push_back({stack + pageBytes(), each - pageBytes()});
        }
    }
};

Pool& pool() {
    // Never destroyed, so that a lease given back while the process exits still finds it.
    static Pool* shared = new Pool;
    return *shared;
}

}  // namespace

std::size_t workerStackBytes() {
    return (threadStackBytes + pageBytes() - 1) / pageBytes() * pageBytes() + pageBytes();
}

StackLease::StackLease(std::size_t count) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (p.free.size() < count) p.map(count - p.free.size());
    std::size_t lent = std::min(count, p.free.size());
    stacks_.assign(p.free.end() - static_cast<std::ptrdiff_t>(lent), p.free.end());
    p.free.resize(p.free.size() - lent);
}

StackLease::~StackLease() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.free.insert(p.free.end(), stacks_.begin(), stacks_.end());
}

}  // namespace walltint
