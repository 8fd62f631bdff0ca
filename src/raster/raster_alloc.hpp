#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "sys/failure.hpp"
#include "sys/memory_limit.hpp"

namespace walltint {

// CallerMemory is what the caller of a decoder will hold besides the raster while it works on
// the picture: perPixel bytes for each of its pixels, perColumn bytes for each column of its
// width, and fixed bytes whatever its size.
struct CallerMemory {
    int64_t perPixel = 0;
    int64_t perColumn = 0;
    int64_t fixed = 0;
};

// RasterSize is a picture as the memory guard sees it: its own width and height, and the
// raster that holds it, storedWidth × storedHeight samples of bytesPerPixel bytes. JPEG
// planes are padded to whole blocks, other rasters store exactly the picture.
struct RasterSize {
    int64_t width = 0;
    int64_t height = 0;
    int64_t bytesPerPixel = 0;
    int64_t storedWidth = width;
    int64_t storedHeight = height;
};

// checkRasterSize fails with "image too large: ..." unless the raster of size and what
// caller holds besides it fit in usable bytes. It is the one place that bounds what a
// decoder allocates, and it is asked before anything large is allocated, so a hostile header
// ends in a failure instead of the kernel killing the process.
Result<void> checkRasterSize(const RasterSize& size, const CallerMemory& caller, uint64_t usable);

// makeRaster builds a raster of size from args, once checkRasterSize allows it with the
// usableMemory of the moment; running out of memory is a failure, not an exception.
template <class Raster, class... Args>
Result<std::unique_ptr<Raster>> makeRaster(const RasterSize& size, const CallerMemory& caller,
                                           Args&&... args) {
    if (auto allowed = checkRasterSize(size, caller, usableMemory()); !allowed) {
        return std::unexpected(allowed.error());
    }
    try {
        return std::make_unique<Raster>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

}  // namespace walltint
