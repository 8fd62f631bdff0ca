#pragma once

#include <string>

namespace walltint {

// formatFloat32 and formatFloat64 give the shortest decimal text that reads back to the same
// value at the number's own width. Numbers whose first significant digit stands at a power of
// ten below -4, or at 6 or more, are written with an exponent of at least two digits (1e+06,
// 2.5e-07); others as a plain decimal without trailing zeros (123456, 0.0001). A minus sign
// marks negative numbers, negative zero included; infinities and NaN read +Inf, -Inf, NaN.
std::string formatFloat32(float value);
std::string formatFloat64(double value);

}  // namespace walltint
