/*
 * Decides whether an image fits in memory before its pixels are allocated. checkRasterSize
 * computes the bytes needed with overflow checks and compares them with usableMemory, the smallest
 * of physical memory and the process's soft limits.
 */
#include "platform/raster_alloc.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace walltint {
namespace {

std::string gibibytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    return text;
}

std::string dimensions(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

uint64_t usableMemory() {
    uint64_t usable = std::numeric_limits<uint64_t>::max();
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value; usable then stays at the maximum, so only the limits
    // below can lower it.
    if (pages > 0 && pageSize > 0) usable = uint64_t(pages) * uint64_t(pageSize);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            usable = std::min<uint64_t>(usable, limit.rlim_cur);
    }
    return usable;
}

Result<void> checkRasterSize(int64_t width, int64_t height, int64_t bytesPerPixel) {
    int64_t pixels = 0;
    int64_t perPixel = 0;
    int64_t total = 0;
    // The chain stops at the first failed test, so no product is used after an overflow. At 10000
    // by 10000 with 4 bytes per pixel, perPixel is 20 and total 2000000000, worded as "1.9 GiB". A
    // zero width or height passes with total 0.
    bool counted = width >= 0 && height >= 0 && bytesPerPixel > 0 &&
                   !__builtin_mul_overflow(width, height, &pixels) &&
                   !__builtin_add_overflow(bytesPerPixel, tintBytesPerPixel, &perPixel) &&
                   !__builtin_mul_overflow(pixels, perPixel, &total);
    if (!counted) return fail("image too large: " + dimensions(width, height));
    uint64_t usable = usableMemory();
    if (static_cast<uint64_t>(total) > usable) {
        return fail("image too large: " + dimensions(width, height) + " needs " +
                    gibibytes(uint64_t(total)) + " of memory to tint, more than the " +
                    gibibytes(usable) + " this process can use");
    }
    return {};
}

}  // namespace walltint
