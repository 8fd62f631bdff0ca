#pragma once

// Sources for holding the engine's fast paths against its general draw: a 16-bit straight
// picture with every sample in every channel, and YCbCr planes that no neighbour predicts.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster/raster.hpp"

namespace walltint::test {

inline constexpr int64_t sampleWidth = 509;   // rows end in a part of eight pixels
inline constexpr int64_t sampleHeight = 170;  // 86530 pixels: large enough for the sample tables

// sample16 is channel c of pixel i: every 16-bit value turns up in every channel, and alpha
// is opaque but, in every other run of 1024 pixels, for every seventh pixel, which takes one
// of the values the writers treat apart (transparent, the lowest, the middle, the highest
// below opaque).
inline uint16_t sample16(int64_t i, int c) {
    static const uint16_t alphas[] = {0, 1, 32768, 65534};
    switch (c) {
        case 0:
            return static_cast<uint16_t>(i);
        case 1:
            return static_cast<uint16_t>(i * 7919);
        case 2:
            return static_cast<uint16_t>(65535 - i);
        default:
            return i % 7 || (i / 1024) % 2 ? 65535 : alphas[(i / 7) % 4];
    }
}

// everySample16 is rows [firstRow, firstRow + rows) of the picture of sample16, sampleWidth
// wide.
inline std::unique_ptr<StraightRGBA64Image> everySample16(int64_t firstRow, int64_t rows) {
    auto img =
        std::make_unique<StraightRGBA64Image>(rect(0, firstRow, sampleWidth, firstRow + rows));
    for (int64_t y = firstRow; y < firstRow + rows; ++y)
        for (int64_t x = 0; x < sampleWidth; ++x)
            for (int c = 0; c < 4; ++c)
                store16(img->pix.data() + img->pixOffset(x, y) + 2 * c,
                        sample16(y * sampleWidth + x, c));
    return img;
}

// fill gives every sample of a plane a value of sample(i), i counting the samples row by row.
template <class Sample>
void fill(Bytes& plane, Sample sample) {
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = sample(i);
}

// scrambled is a sample that no neighbour predicts.
inline uint8_t scrambled(std::size_t i, uint32_t seed) {
    return static_cast<uint8_t>((static_cast<uint32_t>(i) * 2654435761u + seed) >> 24);
}

// scrambledYCbCr is a YCbCr picture of bounds r and ratio whose planes are scrambled with
// seeds seed, seed + 1 and seed + 2.
inline YCbCrImage scrambledYCbCr(Rect r, SubsampleRatio ratio, uint32_t seed) {
    YCbCrImage img(r, ratio);
    fill(img.Y, [&](std::size_t i) { return scrambled(i, seed); });
    fill(img.Cb, [&](std::size_t i) { return scrambled(i, seed + 1); });
    fill(img.Cr, [&](std::size_t i) { return scrambled(i, seed + 2); });
    return img;
}

}  // namespace walltint::test
