#include "sys/heap.hpp"

#include <malloc.h>

namespace walltint {

void settleHeap() {
    // Setting the threshold also ends its adjustment. A C library without the options (or
    // with the heap replaced, as under a sanitizer) keeps its own policy, which works the same.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace walltint
