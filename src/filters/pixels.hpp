#pragma once

// The reader and writer that turn every raster kind into the engine's float pixels and back.
//
// A draw builds one pixelGetter for its source and one pixelSetter for its destination on the
// calling thread; the kind is resolved then, once. Worker threads then share both without
// locks: the getter only reads, the setter writes only the bytes of its own points.
//
// getRow and setRow convert a run of pixels of one row, with the branch on the small tag `it`
// outside the column loop. The byte kernels of each kind are in pixel_bytes.hpp. The row
// functions are built twice, for any processor and for one with AVX2, whose wider vectors
// give the same floats lane by lane.

#include <cstdint>
#include <span>
#include <vector>

#include "filters/pixel.hpp"
#include "raster/raster.hpp"

namespace walltint {

// imageType tags the raster kind a getter or setter holds. Nothing depends on the values:
// every use names its tags, as lutSizeFor names the kinds with 8-bit samples.
enum imageType : int8_t {
    itGeneric = 0,
    itStraightRGBA = 1,
    itStraightRGBA64 = 2,
    itRGBA = 3,
    itRGBA64 = 4,
    itYCbCr = 5,
    itGray = 6,
    itGray16 = 7,
    itPaletted = 8,
};

// pixelGetter reads the pixels of an image it does not own; the image must outlive it.
// `it` names the image's exact kind, or is itGeneric for a kind read through its colours.
// palette is the image's palette, converted when the getter was built.
struct pixelGetter {
    imageType it = itGeneric;
    Rect bounds;
    const Image* image = nullptr;
    std::vector<pixel> palette;

    // as is the image as Kind, the kind that `it` names.
    template <class Kind>
    const Kind& as() const {
        return static_cast<const Kind&>(*image);
    }

    // getRow fills out with the pixels from (x0, y) rightwards; they must lie inside bounds.
    void getRow(int64_t x0, int64_t y, std::span<pixel> out) const;
};

// newPixelGetter resolves the image's kind; only an exact kind match reads bytes directly.
pixelGetter newPixelGetter(const Image& img);

// pixelSetter writes pixels into an image it does not own; the image must outlive it.
// `it` names the image's exact kind (never itYCbCr, which cannot be drawn into), or is
// itGeneric for a kind written through its colours. palette is the image's palette,
// converted when the setter was built.
struct pixelSetter {
    imageType it = itGeneric;
    Rect bounds;
    DrawableImage* image = nullptr;
    std::vector<pixel> palette;

    // as is the image as Kind, the kind that `it` names.
    template <class Kind>
    Kind& as() const {
        return static_cast<Kind&>(*image);
    }

    // setRow stores px from (x0, y) rightwards; points outside bounds are dropped.
    void setRow(int64_t x0, int64_t y, std::span<const pixel> px) const;
};

// newPixelSetter resolves the image's kind; only an exact kind match writes bytes directly.
pixelSetter newPixelSetter(DrawableImage& img);

}  // namespace walltint
