#pragma once

// The reference's own reading of every raster kind, written out sample by sample and sharing
// no code with the filter engine's pixel reader: the tests hold the engine's rows against it,
// and the reference tint reads its sources through it.

#include <cstdint>
#include <vector>

#include "raster/raster.hpp"

namespace walltint::reference {

// Pixel is a straight float colour.
struct Pixel {
    float r;
    float g;
    float b;
    float a;
};

// Kind is the raster kind the reference reads or writes byte by byte; Generic goes through
// the colours.
enum Kind {
    Generic,
    StraightRGBA,
    StraightRGBA64,
    RGBA,
    RGBA64,
    YCbCr,
    Gray,
    Gray16,
    Paletted,
};

// kindOf is the exact kind of img.
Kind kindOf(const Image& img);

// nearestFloat is the float nearest v, of two equally near the one with an even last bit;
// from halfway past the largest float on, that is infinity.
float nearestFloat(double v);

// Reader reads the pixels of an image it does not own, its kind found once. An index past
// the palette reads as transparent black.
class Reader {
public:
    explicit Reader(const Image& img);
    Pixel at(int64_t x, int64_t y) const;

private:
    const Image& img_;
    Kind kind_;
    std::vector<Pixel> palette_;
};

}  // namespace walltint::reference
