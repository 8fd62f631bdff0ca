#pragma once

// What a PNG file holds for a premultiplied 8-bit colour sample, worked out from its
// definition and sharing nothing with the encoder.

#include <cstdint>

namespace walltint::reference {

// straightSample is the straight sample for colour c premultiplied by alpha a: 0 when a is 0,
// c as stored when a is 255, and otherwise the integer part of (c × 65535) ÷ (a × 256), the
// largest whole number whose multiple of a × 256 does not pass c × 65535. A colour above its
// alpha, which premultiplying never gives, stops at 255.
inline uint8_t straightSample(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    if (a == 255) return c;
    const uint32_t numerator = uint32_t{c} * 65535;
    const uint32_t denominator = uint32_t{a} * 256;
    uint8_t whole = 0;
    while (whole < 255 && (whole + 1u) * denominator <= numerator) ++whole;
    return whole;
}

}  // namespace walltint::reference
