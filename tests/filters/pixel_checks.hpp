#pragma once

// One-pixel access and checks on the engine's float pixels, for the pixel tests.

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "filters/pixels.hpp"

namespace walltint {

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();

// pixelAt is the pixel at (x, y), which must lie inside g's bounds: getRow of one pixel.
inline pixel pixelAt(const pixelGetter& g, int64_t x, int64_t y) {
    pixel px;
    g.getRow(x, y, std::span(&px, 1));
    return px;
}

// setPixelAt stores px at (x, y), setRow of one pixel; a point outside s's bounds is dropped.
inline void setPixelAt(const pixelSetter& s, int64_t x, int64_t y, pixel px) {
    s.setRow(x, y, std::span(&px, 1));
}

// sameBits compares pixels bit for bit, so NaN and negative zero count too.
inline bool sameBits(const pixel& x, const pixel& y) {
    return std::memcmp(&x, &y, sizeof(pixel)) == 0;
}

inline std::string show(pixel p) {
    std::string text = "(";
    for (float channel : {p.r, p.g, p.b, p.a}) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(channel);
    }
    return text + ")";
}

}  // namespace walltint
