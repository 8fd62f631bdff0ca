#include "raster/raster_alloc.hpp"

#include <algorithm>
#include <string>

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

// bytesNeeded is what the raster of size and what the caller holds besides it take together, or
// false when that cannot be counted in 64 bits.
bool bytesNeeded(const RasterSize& s, const CallerMemory& caller, int64_t& total) {
    int64_t pixels = 0, stored = 0, raster = 0, perPixel = 0, perColumn = 0;
    return s.width >= 0 && s.height >= 0 && s.storedWidth >= 0 && s.storedHeight >= 0 &&
           s.bytesPerPixel > 0 && caller.perPixel >= 0 && caller.perColumn >= 0 &&
           caller.fixed >= 0 && !__builtin_mul_overflow(s.width, s.height, &pixels) &&
           !__builtin_mul_overflow(s.storedWidth, s.storedHeight, &stored) &&
           !__builtin_mul_overflow(stored, s.bytesPerPixel, &raster) &&
           !__builtin_mul_overflow(pixels, caller.perPixel, &perPixel) &&
           !__builtin_mul_overflow(s.width, caller.perColumn, &perColumn) &&
           !__builtin_add_overflow(raster, perPixel, &total) &&
           !__builtin_add_overflow(total, perColumn, &total) &&
           !__builtin_add_overflow(total, caller.fixed, &total);
}

}  // namespace

Result<void> checkRasterSize(const RasterSize& size, const CallerMemory& caller, uint64_t usable) {
    int64_t total = 0;
    if (!bytesNeeded(size, caller, total))
        return fail("image too large: " + dimensions(size.width, size.height));
    if (static_cast<uint64_t>(total) > usable) {
        return fail("image too large: " + dimensions(size.width, size.height) + " needs " +
                    mebibytes(uint64_t(total), true) + " of memory to tint, more than the " +
                    mebibytes(usable, false) + " this process can use");
    }
    return {};
}

}  // namespace walltint
