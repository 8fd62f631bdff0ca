#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "platform/failure.hpp"

namespace walltint {

// tintBytesPerPixel is what a run holds per pixel besides the decoded source while it
// tints: two 16-bit RGBA temporaries of 8 bytes. The 8-bit RGBA result takes over the first
// temporary's memory, and the source is freed before the second one is made. Decoding and
// encoding need less than that on top of the source.
inline constexpr int64_t tintBytesPerPixel = 8 + 8;

// usableMemory is how many bytes this process can hold at once: the machine's physical
// memory, or less where an address-space or data-size limit is set.
uint64_t usableMemory();

// checkRasterSize fails with "image too large: ..." unless a source of width × height
// pixels of bytesPerPixel bytes, with what the tint needs per pixel on top, fits in
// usableMemory. It is the one place that bounds what a decoder allocates, and it is asked
// before anything large is allocated, so a hostile header ends in a failure instead of the
// kernel killing the process.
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
