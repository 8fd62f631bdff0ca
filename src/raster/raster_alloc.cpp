/*
 * Decides whether a picture fits in memory by comparing an overflow-checked byte count with what
 * the process can still get. checkRasterSize takes that limit as an argument, which usableMemory
 * supplies after folding in resourceLimit. Nothing here reserves memory, so an answer holds only
 * for the moment it is given.
 */
#include "raster/raster_alloc.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

#include "sys/memory_limit.hpp"

namespace walltint {
namespace {

// mebibytes gives bytes in whole MiB, rounded up or down.
std::string mebibytes(uint64_t bytes, bool up) {
    constexpr uint64_t mebibyte = 1 << 20;
    // Rounding the need up and the limit down keeps the two figures of a refusal apart: 1572865
    // bytes print as 2 MiB when needed, 1 MiB when usable.
    return std::to_string(bytes / mebibyte + (up && bytes % mebibyte != 0)) + " MiB";
}

std::string dimensions(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// bytesNeeded is what the raster of size and the tint take together, or false when that
// cannot be counted in 64 bits.
bool bytesNeeded(const RasterSize& s, const TintMemory& tint, int64_t& total) {
    int64_t pixels = 0, stored = 0, raster = 0, perPixel = 0, perColumn = 0;
    // The chain stops at the first negative size or overflow, so later steps use only checked
    // values. A 100x50 picture stored as 112x64 at 3 bytes, with a tint of 4 per pixel and 8 per
    // column, takes 21504 + 20000 + 800 = 42304.
    return s.width >= 0 && s.height >= 0 && s.storedWidth >= 0 && s.storedHeight >= 0 &&
           s.bytesPerPixel > 0 && tint.perPixel >= 0 && tint.perColumn >= 0 &&
           !__builtin_mul_overflow(s.width, s.height, &pixels) &&
           !__builtin_mul_overflow(s.storedWidth, s.storedHeight, &stored) &&
           !__builtin_mul_overflow(stored, s.bytesPerPixel, &raster) &&
           !__builtin_mul_overflow(pixels, tint.perPixel, &perPixel) &&
           !__builtin_mul_overflow(s.width, tint.perColumn, &perColumn) &&
           !__builtin_add_overflow(raster, perPixel, &total) &&
           !__builtin_add_overflow(total, perColumn, &total);
}

}  // namespace

uint64_t resourceLimit() {
    uint64_t limited = std::numeric_limits<uint64_t>::max();
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            limited = std::min<uint64_t>(limited, limit.rlim_cur);
    }
    return limited;
}

uint64_t usableMemory() {
    uint64_t usable = availableMemory("/");
    if (usable == std::numeric_limits<uint64_t>::max()) {
        long pages = ::sysconf(_SC_PHYS_PAGES);
        long pageSize = ::sysconf(_SC_PAGESIZE);
        // sysconf gives -1 for an unknown value, which would turn huge as unsigned; usable then
        // stays at the maximum and only resourceLimit binds.
        if (pages > 0 && pageSize > 0) usable = uint64_t(pages) * uint64_t(pageSize);
    }
    return std::min(usable, resourceLimit());
}

Result<void> checkRasterSize(const RasterSize& size, const TintMemory& tint, uint64_t usable) {
    int64_t total = 0;
    if (!bytesNeeded(size, tint, total))
        return fail("image too large: " + dimensions(size.width, size.height));
    // The cast is exact because bytesNeeded lets no negative total through; a total equal to
    // usable passes.
    if (static_cast<uint64_t>(total) > usable) {
        return fail("image too large: " + dimensions(size.width, size.height) + " needs " +
                    mebibytes(uint64_t(total), true) + " of memory to tint, more than the " +
                    mebibytes(usable, false) + " this process can use");
    }
    return {};
}

}  // namespace walltint
