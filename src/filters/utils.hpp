#pragma once

#include <cmath>

namespace walltint {

// minf32 is x when x < y, else y: a NaN x gives y.
inline float minf32(float x, float y) { return x < y ? x : y; }

// maxf32 is x when x > y, else y: a NaN x gives y.
inline float maxf32(float x, float y) { return x > y ? x : y; }

// powf32 is x to the power y, computed in double precision and rounded once to float.
inline float powf32(float x, float y) {
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

}  // namespace walltint
