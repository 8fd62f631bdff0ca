#pragma once

// The byte kernels behind pixelGetter::getRow and pixelSetter::setRow: for every raster kind
// the engine knows, how the samples of one point become a float pixel and back, and the row
// walks that apply them. They are inline, so that each row loop of pixels.cpp and of the
// per-channel fast path is compiled with its kernel in it and vectorises.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filters/pixel.hpp"
#include "filters/utils.hpp"
#include "raster/raster.hpp"

namespace walltint {

// paletteEpsilon is the float nearest 1 / (2 * 65535^2): a palette entry this close is taken
// at once.
inline constexpr float paletteEpsilon = std::bit_cast<float>(0x2F000100u);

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

// pixelFromColor un-premultiplies a 16-bit premultiplied colour: the reading of every kind
// without kernels of its own.
inline pixel pixelFromColor(Color c) {
    if (c.a == 0) return {};
    if (c.a == 65535) {
        return {static_cast<float>(c.r) * k16, static_cast<float>(c.g) * k16,
                static_cast<float>(c.b) * k16, 1};
    }
    float q = 1.0f / static_cast<float>(c.a);
    return {static_cast<float>(c.r) * q, static_cast<float>(c.g) * q, static_cast<float>(c.b) * q,
            static_cast<float>(c.a) * k16};
}

// convertPalette gives pixelFromColor of every entry, in order.
inline std::vector<pixel> convertPalette(const std::vector<Color>& p) {
    std::vector<pixel> out;
    out.reserve(p.size());
    for (Color c : p) out.push_back(pixelFromColor(c));
    return out;
}

// getPaletteIndex is the index of the entry of pal nearest to px by squared distance; the
// first entry closer than a 16-bit step wins at once, ties go to the lowest index, and an
// empty palette gives 0.
inline int64_t getPaletteIndex(std::span<const pixel> pal, pixel px) {
    int64_t best = 0;
    // 4 is the largest distance between two pixels inside the unit cube.
    float dmin = 4.0f;
    for (std::size_t i = 0; i < pal.size(); ++i) {
        float dr = px.r - pal[i].r;
        float dg = px.g - pal[i].g;
        float db = px.b - pal[i].b;
        float da = px.a - pal[i].a;
        float d = ((dr * dr + dg * dg) + db * db) + da * da;
        if (d < paletteEpsilon) return static_cast<int64_t>(i);
        if (d < dmin) {
            best = static_cast<int64_t>(i);
            dmin = d;
        }
    }
    return best;
}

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

// readYCbCrAt reads (x, y) of an image whose ratio is R, working out both indices afresh: the
// plain rule that readYCbCrRun steps along a row, and the way it takes left of column 0.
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

// readYCbCrRun is the fast twin of readYCbCrAt over a run: it steps the chroma samples along
// the row instead of working out each index. Columns left of 0 divide toward zero unlike the
// rest, so they take readYCbCrAt itself.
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
