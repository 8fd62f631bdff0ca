#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "raster/raster.hpp"
#include "sys/failure.hpp"

namespace walltint {

// ByteSink takes an encoder's output, piece by piece, in order. The first failure it
// returns ends the encoding and becomes its result.
using ByteSink = std::function<Result<void>(std::span<const uint8_t>)>;

// encodePng writes img to out as a PNG stream of exactly one IHDR, IDAT chunks of 32768
// bytes of zlib data (the last one shorter) and IEND. An image without pixels, or too
// large for the format, is refused before anything is written. The filtered rows take over
// spare's memory where it is large enough (see filterRows).
Result<void> encodePng(const RGBAImage& img, const ByteSink& out, Bytes spare = {});

}  // namespace walltint
