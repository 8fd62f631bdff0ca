#pragma once

#include <memory>

#include "codec/byte_source.hpp"
#include "raster/raster.hpp"
#include "raster/raster_alloc.hpp"
#include "sys/failure.hpp"

namespace walltint {

// decodeBmp decodes the BMP file that read gives: indices of 1, 4 or 8 bits, plain or
// run-length encoded, give a PalettedImage; 16, 24 and 32-bit pixels give an RGBAImage, or a
// StraightRGBAImage when bit fields name an alpha channel. It reads the headers, the palette
// and the pixel data and nothing after them, and refuses a picture whose raster with what
// caller holds besides it would not fit in memory.
Result<std::unique_ptr<Image>> decodeBmp(const ByteSource& read, const CallerMemory& caller);

}  // namespace walltint
