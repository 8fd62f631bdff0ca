#pragma once

// Pixels of the filter engine: straight-alpha float colours, and the reader and writer that
// turn every raster kind into them and back.
//
// A draw builds one pixelGetter for its source and one pixelSetter for its destination on the
// calling thread; the kind is resolved then, once. Worker threads then share both without
// locks: getPixel only reads, setPixel writes only the bytes of its own point.
//
// getPixel and setPixel are inline and branch only on the small tag `it` for the known kinds.
// getRow and setRow do the same for a run of pixels of one row, with the branch on the kind
// outside the column loop; their results are bit-identical to calling getPixel or setPixel
// for each point in turn, so filters may use whichever suits their loop.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filters/utils.hpp"
#include "platform/raster.hpp"

namespace walltint {

// pixel is a straight (not premultiplied) colour with alpha, nominally 0 to 1 each.
struct pixel {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    friend bool operator==(const pixel&, const pixel&) = default;
};

// imageType tags the raster kind a getter or setter holds. The values are fixed: the colour
// filters choose their lookup-table size by them (1, 3, 5 and 6 have 8-bit samples).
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

// k8 and k16 are the floats nearest 1/255 and 1/65535: samples become floats by multiplying
// with them, never by dividing.
inline constexpr float k8 = std::bit_cast<float>(0x3B808081u);
inline constexpr float k16 = std::bit_cast<float>(0x37800080u);
// kYCbCr is the float nearest 1/25500000, the scale of the fixed-point YCbCr conversion.
inline constexpr float kYCbCr = std::bit_cast<float>(0x33286E1Au);

// clampi32 is max for val above max, min for val below min, and val otherwise.
inline int32_t clampi32(int32_t val, int32_t min, int32_t max) {
    if (val > max) return max;
    if (val < min) return min;
    return val;
}

// f32u8 rounds an already scaled sample: val + 0.5 truncated and clamped to 0..255; NaN
// gives 0. The range is checked on the float, since converting an out-of-range float to an
// integer is undefined.
inline uint8_t f32u8(float val) {
    float sum = val + 0.5f;
    if (!(sum >= 1.0f)) return 0;
    if (sum >= 256.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(sum));
}

// f32u16 is f32u8 for 16-bit samples, clamped to 0..65535.
inline uint16_t f32u16(float val) {
    float sum = val + 0.5f;
    if (!(sum >= 1.0f)) return 0;
    if (sum >= 65536.0f) return 65535;
    return static_cast<uint16_t>(static_cast<int32_t>(sum));
}

// pixelFromColor un-premultiplies a 16-bit premultiplied colour.
pixel pixelFromColor(Color c);

// convertPalette gives pixelFromColor of every entry, in order.
std::vector<pixel> convertPalette(const std::vector<Color>& p);

// getPaletteIndex is the index of the entry of pal nearest to px by squared distance; the
// first entry closer than a 16-bit step wins at once, ties go to the lowest index, and an
// empty palette gives 0.
int64_t getPaletteIndex(std::span<const pixel> pal, pixel px);

// pixelGetter reads the pixels of an image it does not own; the image must outlive it.
// Exactly the pointer that `it` names is set. palette is the image's palette, converted
// when the getter was built.
struct pixelGetter {
    imageType it = itGeneric;
    Rect bounds;
    const Image* image = nullptr;
    const StraightRGBAImage* straightRGBA = nullptr;
    const StraightRGBA64Image* straightRGBA64 = nullptr;
    const RGBAImage* rgba = nullptr;
    const RGBA64Image* rgba64 = nullptr;
    const GrayImage* gray = nullptr;
    const Gray16Image* gray16 = nullptr;
    const YCbCrImage* ycbcr = nullptr;
    const PalettedImage* paletted = nullptr;
    std::vector<pixel> palette;

    // getPixel is the pixel at (x, y), which must lie inside bounds.
    pixel getPixel(int64_t x, int64_t y) const;

    // getRow fills out with the pixels from (x0, y) rightwards; they must lie inside bounds.
    void getRow(int64_t x0, int64_t y, std::span<pixel> out) const;
};

// newPixelGetter resolves the image's kind; only an exact kind match reads bytes directly.
pixelGetter newPixelGetter(const Image& img);

// pixelSetter writes pixels into an image it does not own; the image must outlive it.
// Exactly the pointer that `it` names is set; `it` is never itYCbCr. palette is the image's
// palette, converted when the setter was built.
struct pixelSetter {
    imageType it = itGeneric;
    Rect bounds;
    DrawableImage* image = nullptr;
    StraightRGBAImage* straightRGBA = nullptr;
    StraightRGBA64Image* straightRGBA64 = nullptr;
    RGBAImage* rgba = nullptr;
    RGBA64Image* rgba64 = nullptr;
    GrayImage* gray = nullptr;
    Gray16Image* gray16 = nullptr;
    PalettedImage* paletted = nullptr;
    std::vector<pixel> palette;

    // setPixel stores px at (x, y); a point outside bounds is dropped.
    void setPixel(int64_t x, int64_t y, pixel px) const;

    // setRow stores px from (x0, y) rightwards; points outside bounds are dropped.
    void setRow(int64_t x0, int64_t y, std::span<const pixel> px) const;
};

// newPixelSetter resolves the image's kind; only an exact kind match writes bytes directly.
pixelSetter newPixelSetter(DrawableImage& img);

}  // namespace walltint
