#pragma once

// How much the heap holds, for tests of what an operation keeps in memory.

#include <cstddef>

#include "raster/raster.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Declared here: GCC ships the sanitizer runtime without its interface headers.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace walltint::test {

// heapInUse is the number of bytes allocated and not yet freed, the rasters' blocks that are
// mappings of their own included. AddressSanitizer has an allocator of its own, which
// glibc's statistics do not see.
inline std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes() + mappedBlockBytes();
#else
    struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd + mappedBlockBytes();
#endif
}

}  // namespace walltint::test
