#include "platform/raster_alloc.hpp"

#include <cstddef>
#include <limits>
#include <string>

namespace walltint {

Result<void> checkRasterSize(int64_t width, int64_t height, int64_t bytesPerPixel) {
    int64_t row = 0;
    int64_t total = 0;
    bool fits = width >= 0 && height >= 0 && bytesPerPixel > 0 &&
                !__builtin_mul_overflow(width, bytesPerPixel, &row) &&
                !__builtin_mul_overflow(row, height, &total) &&
                static_cast<uint64_t>(total) <= std::numeric_limits<std::ptrdiff_t>::max();
    if (!fits)
        return fail("image too large: " + std::to_string(width) + "x" + std::to_string(height));
    return {};
}

}  // namespace walltint
