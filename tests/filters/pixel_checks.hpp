#pragma once

// Checks on the engine's float pixels for the pixel tests.

#include <cstring>
#include <limits>
#include <string>

#include "filters/pixels.hpp"

namespace walltint {

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();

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
