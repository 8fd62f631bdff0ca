#pragma once

// The float table of a per-channel rule: the rule sampled once per draw at every value a
// sample of the source can take, and read back by nearest entry.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

// lutSizeFor is the lookup-table size for a source of kind it: one entry per sample value of
// the 8-bit kinds, 65536 for the rest.
inline int64_t lutSizeFor(imageType it) {
    switch (it) {
        case itStraightRGBA:
        case itRGBA:
        case itYCbCr:
        case itGray:
            return 256;
        default:
            return 65536;
    }
}

// prepareLut samples fn at lutSize evenly spaced points from 0 to 1. The step is the
// reader's sample scale (1/255 or 1/65535), so entry i is fn of what the reader yields for
// the stored sample i.
template <class Fn>
std::vector<float> prepareLut(int64_t lutSize, const Fn& fn) {
    std::vector<float> lut(static_cast<std::size_t>(lutSize));
    float step = 1.0f / static_cast<float>(lutSize - 1);
    for (int64_t i = 0; i < lutSize; ++i)
        lut[static_cast<std::size_t>(i)] = fn(static_cast<float>(i) * step);
    return lut;
}

// getFromLut is the entry nearest to u, halves rounded up. A value past either end (above 1
// from a premultiplied colour brighter than its alpha, or negative or NaN) takes the entry
// at that end: the index is clamped as a float, where converting it would be undefined, and
// without branches, since colours arrive in no predictable order.
inline float getFromLut(std::span<const float> lut, float u) {
    float last = static_cast<float>(lut.size() - 1);
    float v = minf32(maxf32(u * last + 0.5f, 0), last);
    return lut[static_cast<std::size_t>(v)];
}

}  // namespace walltint
