#pragma once

#include <memory>

#include "codec/byte_source.hpp"
#include "raster/raster.hpp"
#include "raster/raster_alloc.hpp"
#include "sys/failure.hpp"

namespace walltint {

// decodePng decodes the PNG file that read gives into the raster kind its colour type and
// depth give. It reads no further than the end chunk, and refuses a picture whose raster
// with what caller holds besides it would not fit in memory.
Result<std::unique_ptr<Image>> decodePng(const ByteSource& read, const CallerMemory& caller);

}  // namespace walltint
