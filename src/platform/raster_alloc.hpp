#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "platform/failure.hpp"

namespace walltint {

// checkRasterSize fails with "image too large: WxH" unless width × height × bytesPerPixel
// bytes can be counted and held; it is the one place that bounds what a decoder allocates.
Result<void> checkRasterSize(int64_t width, int64_t height, int64_t bytesPerPixel);

// makeRaster builds a raster of width × height pixels of bytesPerPixel bytes from args,
// once checkRasterSize allows it; running out of memory is a failure, not an exception.
template <class Raster, class... Args>
Result<std::unique_ptr<Raster>> makeRaster(int64_t width, int64_t height, int64_t bytesPerPixel,
                                           Args&&... args) {
    if (auto allowed = checkRasterSize(width, height, bytesPerPixel); !allowed) {
        return std::unexpected(allowed.error());
    }
    try {
        return std::make_unique<Raster>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

}  // namespace walltint
