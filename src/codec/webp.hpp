#pragma once

#include <memory>

#include "codec/byte_source.hpp"
#include "raster/raster.hpp"
#include "raster/raster_alloc.hpp"
#include "sys/failure.hpp"

namespace walltint {

// decodeWebp decodes the WebP file that read gives, lossy or lossless: an RGBAImage when the
// file has no alpha, a StraightRGBAImage when it has. An animation gives its first frame on
// its canvas, transparent around it. It reads no further than the file's RIFF size says (an
// animation no further than its first frame), and refuses a picture whose raster with what
// caller holds besides it would not fit in memory.
Result<std::unique_ptr<Image>> decodeWebp(const ByteSource& read, const CallerMemory& caller);

}  // namespace walltint
