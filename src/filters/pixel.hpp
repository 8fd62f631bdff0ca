#pragma once

// The engine's colour: what every raster kind is read into and written from.

namespace walltint {

// pixel is a straight (not premultiplied) colour with alpha, nominally 0 to 1 each.
struct pixel {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    friend bool operator==(const pixel&, const pixel&) = default;
};

}  // namespace walltint
