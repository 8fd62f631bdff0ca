#pragma once

#include <memory>

#include "codec/byte_source.hpp"
#include "raster/raster.hpp"
#include "raster/raster_alloc.hpp"
#include "sys/failure.hpp"

namespace walltint {

// decodeJpeg decodes the JPEG file that read gives: GrayImage, RGBAImage, YCbCrImage or
// CMYKImage. It reads no further than the end of the picture and a buffer, and refuses a
// picture whose raster with what caller holds besides it would not fit in memory.
Result<std::unique_ptr<Image>> decodeJpeg(const ByteSource& read, const CallerMemory& caller);

}  // namespace walltint
