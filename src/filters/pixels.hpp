#pragma once

// Pixels of the filter engine: straight-alpha float colours, and the reader and writer that
// turn every raster kind into them and back.
//
// A draw builds one pixelGetter for its source and one pixelSetter for its destination on the
// calling thread; the kind is resolved then, once. Worker threads then share both without
// locks: the getter only reads, the setter writes only the bytes of its own points.
//
// getRow and setRow convert a run of pixels of one row, with the branch on the small tag `it`
// outside the column loop; getPixel and setPixel are runs of one pixel, so the branch on the
// kind is written once. The row functions are built twice, for any processor and for
// one with AVX2, whose wider vectors give the same floats lane by lane.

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
// gives 0. The sum is clamped as a float before it is truncated, since converting an
// out-of-range float to an integer is undefined; maxf32 turns a NaN into 0. Clamping first
// gives the same sample as truncating first (the bounds are whole numbers), and without a
// branch the row loops vectorise.
inline uint8_t f32u8(float val) {
    return static_cast<uint8_t>(static_cast<int32_t>(minf32(maxf32(val + 0.5f, 0), 255)));
}

// f32u16 is f32u8 for 16-bit samples, clamped to 0..65535.
inline uint16_t f32u16(float val) {
    return static_cast<uint16_t>(static_cast<int32_t>(minf32(maxf32(val + 0.5f, 0), 65535)));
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

// The per-kind conversions behind getRow and setRow; each takes the bytes of one point.
namespace pixelBytes {

// The grey weights are the floats nearest 0.299, 0.587 and 0.114; as floats they sum to 1.
inline constexpr float grayR = std::bit_cast<float>(0x3E991687u);
inline constexpr float grayG = std::bit_cast<float>(0x3F1645A2u);
inline constexpr float grayB = std::bit_cast<float>(0x3DE978D5u);

inline float u8f32(uint8_t v) {
    return static_cast<float>(v) * k8;
}
inline float u16f32(uint16_t v) {
    return static_cast<float>(v) * k16;
}

inline pixel readStraightRGBA(const uint8_t* p) {
    return {u8f32(p[0]), u8f32(p[1]), u8f32(p[2]), u8f32(p[3])};
}

inline pixel readStraightRGBA64(const uint8_t* p) {
    return {u16f32(load16(p)), u16f32(load16(p + 2)), u16f32(load16(p + 4)), u16f32(load16(p + 6))};
}

// Premultiplied colour is divided by alpha through one rounded reciprocal, so each component
// comes out as component / alpha.
inline pixel readRGBA(const uint8_t* p) {
    uint8_t a = p[3];
    if (a == 0) return {};
    if (a == 255) return {u8f32(p[0]), u8f32(p[1]), u8f32(p[2]), 1};
    float q = 1.0f / static_cast<float>(a);
    return {static_cast<float>(p[0]) * q, static_cast<float>(p[1]) * q,
            static_cast<float>(p[2]) * q, u8f32(a)};
}

inline pixel readRGBA64(const uint8_t* p) {
    uint16_t a = load16(p + 6);
    if (a == 0) return {};
    if (a == 65535) return {u16f32(load16(p)), u16f32(load16(p + 2)), u16f32(load16(p + 4)), 1};
    float q = 1.0f / static_cast<float>(a);
    return {static_cast<float>(load16(p)) * q, static_cast<float>(load16(p + 2)) * q,
            static_cast<float>(load16(p + 4)) * q, u16f32(a)};
}

inline pixel readGray(const uint8_t* p) {
    float v = u8f32(p[0]);
    return {v, v, v, 1};
}

inline pixel readGray16(const uint8_t* p) {
    float v = u16f32(load16(p));
    return {v, v, v, 1};
}

// readYCbCr is full-range BT.601 in fixed point scaled by 100000; no intermediate leaves the
// int32 range (the largest magnitude is 25500000 + 177200 * 127).
inline pixel readYCbCr(uint8_t y, uint8_t cb, uint8_t cr) {
    int32_t y1 = int32_t{y} * 100000;
    int32_t cb1 = int32_t{cb} - 128;
    int32_t cr1 = int32_t{cr} - 128;
    int32_t r = clampi32(y1 + 140200 * cr1, 0, 25500000);
    int32_t g = clampi32(y1 - 34414 * cb1 - 71414 * cr1, 0, 25500000);
    int32_t b = clampi32(y1 + 177200 * cb1, 0, 25500000);
    return {static_cast<float>(r) * kYCbCr, static_cast<float>(g) * kYCbCr,
            static_cast<float>(b) * kYCbCr, 1};
}

// readYCbCrAt reads (x, y) of an image whose ratio is R.
template <SubsampleRatio R>
inline pixel readYCbCrAt(const YCbCrImage& m, int64_t x, int64_t y) {
    int64_t c = m.cOffset(x, y, chromaDivisors(R));
    return readYCbCr(m.Y[static_cast<std::size_t>(m.yOffset(x, y))],
                     m.Cb[static_cast<std::size_t>(c)], m.Cr[static_cast<std::size_t>(c)]);
}

inline pixel readPaletted(const std::vector<pixel>& palette, const uint8_t* p) {
    return p[0] < palette.size() ? palette[p[0]] : pixel{};
}

inline void writeStraightRGBA(uint8_t* p, pixel px) {
    p[0] = f32u8(px.r * 255.0f);
    p[1] = f32u8(px.g * 255.0f);
    p[2] = f32u8(px.b * 255.0f);
    p[3] = f32u8(px.a * 255.0f);
}

inline void writeStraightRGBA64(uint8_t* p, pixel px) {
    store16(p, f32u16(px.r * 65535.0f));
    store16(p + 2, f32u16(px.g * 65535.0f));
    store16(p + 4, f32u16(px.b * 65535.0f));
    store16(p + 6, f32u16(px.a * 65535.0f));
}

// Premultiplying scales by m = a * 255 formed once, not by a and then by 255.
inline void writeRGBA(uint8_t* p, pixel px) {
    float m = px.a * 255.0f;
    p[0] = f32u8(px.r * m);
    p[1] = f32u8(px.g * m);
    p[2] = f32u8(px.b * m);
    p[3] = f32u8(m);
}

inline void writeRGBA64(uint8_t* p, pixel px) {
    float m = px.a * 65535.0f;
    store16(p, f32u16(px.r * m));
    store16(p + 2, f32u16(px.g * m));
    store16(p + 4, f32u16(px.b * m));
    store16(p + 6, f32u16(m));
}

inline float luma(pixel px) {
    return (px.r * grayR + px.g * grayG) + px.b * grayB;
}

// Grey is stored premultiplied: half-transparent white becomes mid grey.
inline void writeGray(uint8_t* p, pixel px) {
    p[0] = f32u8((px.a * luma(px)) * 255.0f);
}

inline void writeGray16(uint8_t* p, pixel px) {
    store16(p, f32u16((px.a * luma(px)) * 65535.0f));
}

inline float unitf32(float v) {
    return minf32(maxf32(v, 0), 1);
}

// An index byte holds only the first 256 entries of a longer palette, so only those are
// searched.
inline void writePaletted(const std::vector<pixel>& palette, uint8_t* p, pixel px) {
    std::span<const pixel> storable(palette.data(), palette.size() < 256 ? palette.size() : 256);
    pixel clamped{unitf32(px.r), unitf32(px.g), unitf32(px.b), unitf32(px.a)};
    p[0] = static_cast<uint8_t>(getPaletteIndex(storable, clamped));
}

// colorFromStraight is the colour of the straight 16-bit samples of px: the colour interface
// takes premultiplied components, each component * alpha / 65535 rounded down.
inline Color colorFromStraight(pixel px) {
    uint32_t a = f32u16(px.a * 65535.0f);
    auto premultiplied = [a](float v) {
        return static_cast<uint16_t>(uint32_t{f32u16(v * 65535.0f)} * a / 65535);
    };
    return {premultiplied(px.r), premultiplied(px.g), premultiplied(px.b),
            static_cast<uint16_t>(a)};
}

// readRun and writeRun walk the bytes of a row of one packed kind.
template <typename Kind, typename Read>
inline void readRun(const Kind& m, int64_t x0, int64_t y, std::span<pixel> out, Read read) {
    const uint8_t* p = m.pix.data() + m.pixOffset(x0, y);
    for (pixel& px : out) {
        px = read(p);
        p += Kind::bytesPerPixel;
    }
}

template <typename Kind, typename Write>
inline void writeRun(Kind& m, int64_t x0, int64_t y, std::span<const pixel> px, Write write) {
    uint8_t* p = m.pix.data() + m.pixOffset(x0, y);
    for (pixel v : px) {
        write(p, v);
        p += Kind::bytesPerPixel;
    }
}

// readYCbCrRun steps the chroma samples along the row instead of working out each index.
// Columns left of 0 divide toward zero unlike the rest, so they take the formula per point.
template <SubsampleRatio R>
inline void readYCbCrRun(const YCbCrImage& m, int64_t x0, int64_t y, std::span<pixel> out) {
    constexpr Point d = chromaDivisors(R);
    std::size_t i = 0;
    for (; i < out.size() && x0 + static_cast<int64_t>(i) < 0; ++i)
        out[i] = readYCbCrAt<R>(m, x0 + static_cast<int64_t>(i), y);
    if (i == out.size()) return;
    int64_t x = x0 + static_cast<int64_t>(i);
    const uint8_t* luma = m.Y.data() + m.yOffset(x, y);
    int64_t c = m.cOffset(x, y, d);
    const uint8_t* cb = m.Cb.data() + c;
    const uint8_t* cr = m.Cr.data() + c;
    // Column x + j takes chroma sample (x % d.X + j) / d.X counted from that of column x.
    std::size_t phase = static_cast<std::size_t>(x % d.X);
    std::span<pixel> rest = out.subspan(i);
    for (std::size_t j = 0; j < rest.size(); ++j) {
        std::size_t k = (phase + j) / d.X;
        rest[j] = readYCbCr(luma[j], cb[k], cr[k]);
    }
}

}  // namespace pixelBytes

}  // namespace walltint
