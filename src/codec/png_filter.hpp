#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/raster.hpp"

namespace walltint {

// PngColorType is the IHDR colour type of an encoded picture.
enum class PngColorType : uint8_t { truecolor = 2, truecolorAlpha = 6 };

// FilteredRows is the uncompressed image data of a PNG stream: each row's filter-type
// byte followed by its filtered bytes, top to bottom. The bytes are a raster's kind of
// block, which a large picture gets in huge pages: some 6000 fewer page faults at 4K.
struct FilteredRows {
    PngColorType colorType = PngColorType::truecolor;
    Bytes bytes;
};

// filterRows turns img into PNG rows: truecolour when every alpha byte is 255, else
// truecolour with straight alpha, each row under the filter whose bytes, read as signed
// bytes, have the smallest sum of magnitudes (Up, Paeth, None, Sub, Average; earlier ones
// win ties). img must not be empty. The rows take over the memory of spare, a block that
// no one reads any more, where it is large enough: pages already faulted in instead of
// fresh ones.
FilteredRows filterRows(const RGBAImage& img, Bytes spare = {});

}  // namespace walltint
