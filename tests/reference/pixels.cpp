/*
 * Reads single pixels of a raster as straight float red, green, blue and alpha, for the reference
 * that the tests hold the engine against. A Reader settles the raster's kind once and converts a
 * palette up front; each read then runs that kind's own arithmetic, or goes through the raster's
 * at() when it has none. Integer samples become floats by multiplying with rounded reciprocals,
 * and results are compared byte for byte, so the order and rounding of these operations are part
 * of the outcome.
 */
#include "reference/pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <typeinfo>
#include <vector>

namespace walltint::reference {
namespace {

const float K8 = nearestFloat(1.0 / 255);
const float K16 = nearestFloat(1.0 / 65535);
// 25500000 is 255 * 100000, full intensity in the scaled integers that readYCbCr computes.
const float KY = nearestFloat(1.0 / 25500000);

// fromColor turns a premultiplied 16-bit colour into a straight pixel.
Pixel fromColor(Color c) {
    // Without this return a zero alpha would make the reciprocal below infinite.
    if (c.a == 0) return {0, 0, 0, 0};
    if (c.a == 65535) {
        float r = static_cast<float>(c.r) * K16;
        float g = static_cast<float>(c.g) * K16;
        float b = static_cast<float>(c.b) * K16;
        return {r, g, b, 1};
    }
    // One rounded reciprocal serves all three colours; dividing each by c.a instead can round
    // differently and show as a 16-bit step. A colour above its alpha gives a value over 1, which
    // is not clamped here.
    float q = 1.0f / static_cast<float>(c.a);
    float r = static_cast<float>(c.r) * q;
    float g = static_cast<float>(c.g) * q;
    float b = static_cast<float>(c.b) * q;
    float a = static_cast<float>(c.a) * K16;
    return {r, g, b, a};
}

// Joins two bytes, high one first: 0x12, 0x34 gives 18 * 256 + 52 = 4660.
int32_t read16(const uint8_t* bytes, int64_t offset) {
    return bytes[offset] * 256 + bytes[offset + 1];
}

int32_t clampi32(int32_t val, int32_t min, int32_t max) {
    if (val > max) return max;
    if (val < min) return min;
    return val;
}

// Finds the luma and the shared chroma samples, then converts in integers scaled by 100000, so
// rounding starts only at the conversion to float. The point must lie inside m.rect, as nothing
// checks it.
Pixel readYCbCr(const YCbCrImage& m, int64_t x, int64_t y) {
    int64_t minX = m.rect.Min.X;
    int64_t minY = m.rect.Min.Y;
    int64_t yIndex = (y - minY) * m.yStride + (x - minX);
    int64_t cIndex;
    switch (m.ratio) {
        case SubsampleRatio::r422:
            // Both coordinates are divided before subtracting, since chroma columns are counted
            // from the origin and not from the rectangle's edge. With minX = 3, x = 4 is in column
            // 4 / 2 - 3 / 2 = 1, while (4 - 3) / 2 would give 0. Division truncates toward zero,
            // so x = -1, 0 and 1 share one column.
            cIndex = (y - minY) * m.cStride + (x / 2 - minX / 2);
            break;
        case SubsampleRatio::r420:
            cIndex = (y / 2 - minY / 2) * m.cStride + (x / 2 - minX / 2);
            break;
        case SubsampleRatio::r440:
            cIndex = (y / 2 - minY / 2) * m.cStride + (x - minX);
            break;
        case SubsampleRatio::r411:
            cIndex = (y - minY) * m.cStride + (x / 4 - minX / 4);
            break;
        case SubsampleRatio::r410:
            cIndex = (y / 2 - minY / 2) * m.cStride + (x / 4 - minX / 4);
            break;
        default:
            // Other ratios have a chroma sample for each pixel.
            cIndex = (y - minY) * m.cStride + (x - minX);
            break;
    }
    int32_t Y = m.Y.data()[yIndex];
    int32_t Cb = m.Cb.data()[cIndex];
    int32_t Cr = m.Cr.data()[cIndex];
    int32_t y1 = Y * 100000;
    int32_t r1 = y1 + 140200 * (Cr - 128);
    int32_t g1 = y1 - 34414 * (Cb - 128) - 71414 * (Cr - 128);
    int32_t b1 = y1 + 177200 * (Cb - 128);
    // Strong chroma leaves the range: Y 250 with Cr 250 gives 25000000 + 140200 * 122 = 42104400,
    // cut to 25500000.
    r1 = clampi32(r1, 0, 25500000);
    g1 = clampi32(g1, 0, 25500000);
    b1 = clampi32(b1, 0, 25500000);
    float r = static_cast<float>(r1) * KY;
    float g = static_cast<float>(g1) * KY;
    float b = static_cast<float>(b1) * KY;
    return {r, g, b, 1};
}

}  // namespace

// Rounds a double to float by explicit steps, ties to even. Zero and NaN return early, which also
// keeps the sign of a zero.
float nearestFloat(double v) {
    if (v == 0 || std::isnan(v)) return static_cast<float>(v);
    // |v| = m × 2^e with m in [0.5, 1). A float holds 24 significant bits, fewer below the
    // smallest normal 2^-126, where its steps stay those of 2^-149.
    int e = 0;
    double m = std::frexp(std::fabs(v), &e);
    // From e = -125 up all 24 bits remain; at e = -126 there are 23, and each further step down
    // loses one.
    int bits = 24 - std::max(0, -125 - e);
    // Scaling by a power of two moves the bits to keep in front of the point, so the fraction is
    // exactly what rounding drops.
    double scaled = std::ldexp(m, bits);
    double whole = std::floor(scaled);
    double rest = scaled - whole;
    // Nearest, and of two equally near the one with an even last bit.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2) == 1)) whole += 1;
    // A whole rounded up to 2^24 lands on the next power of two; at the top of the range that is
    // 2^128, which becomes infinity below.
    double rounded = std::ldexp(whole, e - bits);
    // rounded is a float's value now, so the conversion is exact, or past the largest one.
    float magnitude = rounded > std::numeric_limits<float>::max()
                          ? std::numeric_limits<float>::infinity()
                          : static_cast<float>(rounded);
    return v < 0 ? -magnitude : magnitude;
}

// typeid matches the exact dynamic type, so a class derived from one of these counts as Generic,
// as CMYKImage does.
Kind kindOf(const Image& img) {
    const std::type_info& t = typeid(img);
    if (t == typeid(StraightRGBAImage)) return StraightRGBA;
    if (t == typeid(StraightRGBA64Image)) return StraightRGBA64;
    if (t == typeid(RGBAImage)) return RGBA;
    if (t == typeid(RGBA64Image)) return RGBA64;
    if (t == typeid(YCbCrImage)) return YCbCr;
    if (t == typeid(GrayImage)) return Gray;
    if (t == typeid(Gray16Image)) return Gray16;
    if (t == typeid(PalettedImage)) return Paletted;
    return Generic;
}

// The palette is converted here, so later changes to it go unnoticed, while pixels are read from
// the image on each call; the image must outlive the Reader.
Reader::Reader(const Image& img) : img_(img), kind_(kindOf(img)) {
    if (kind_ == Paletted) {
        for (Color c : static_cast<const PalettedImage&>(img).palette)
            palette_.push_back(fromColor(c));
    }
}

// The point must lie inside the image's bounds, because the direct reads index the bytes
// unchecked.
Pixel Reader::at(int64_t x, int64_t y) const {
    switch (kind_) {
        case StraightRGBA: {
            const auto& m = static_cast<const StraightRGBAImage&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 4;
            const uint8_t* p = m.pix.data();
            float r = static_cast<float>(p[o]) * K8;
            float g = static_cast<float>(p[o + 1]) * K8;
            float b = static_cast<float>(p[o + 2]) * K8;
            float a = static_cast<float>(p[o + 3]) * K8;
            // Straight samples need no division, and a transparent pixel keeps its colour here,
            // unlike in the premultiplied kinds.
            return {r, g, b, a};
        }
        case StraightRGBA64: {
            const auto& m = static_cast<const StraightRGBA64Image&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 8;
            const uint8_t* p = m.pix.data();
            float r = static_cast<float>(read16(p, o)) * K16;
            float g = static_cast<float>(read16(p, o + 2)) * K16;
            float b = static_cast<float>(read16(p, o + 4)) * K16;
            float a = static_cast<float>(read16(p, o + 6)) * K16;
            return {r, g, b, a};
        }
        case RGBA: {
            const auto& m = static_cast<const RGBAImage&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 4;
            const uint8_t* p = m.pix.data();
            int32_t A = p[o + 3];
            if (A == 0) return {0, 0, 0, 0};
            if (A == 255) {
                float r = static_cast<float>(p[o]) * K8;
                float g = static_cast<float>(p[o + 1]) * K8;
                float b = static_cast<float>(p[o + 2]) * K8;
                return {r, g, b, 1};
            }
            // For example (64, 32, 0, 128) reads as 0.5, 0.25, 0 with alpha 128 / 255.
            float q = 1.0f / static_cast<float>(A);
            float r = static_cast<float>(p[o]) * q;
            float g = static_cast<float>(p[o + 1]) * q;
            float b = static_cast<float>(p[o + 2]) * q;
            float a = static_cast<float>(A) * K8;
            return {r, g, b, a};
        }
        case RGBA64: {
            const auto& m = static_cast<const RGBA64Image&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 8;
            const uint8_t* p = m.pix.data();
            int32_t A = read16(p, o + 6);
            if (A == 0) return {0, 0, 0, 0};
            if (A == 65535) {
                float r = static_cast<float>(read16(p, o)) * K16;
                float g = static_cast<float>(read16(p, o + 2)) * K16;
                float b = static_cast<float>(read16(p, o + 4)) * K16;
                return {r, g, b, 1};
            }
            float q = 1.0f / static_cast<float>(A);
            float r = static_cast<float>(read16(p, o)) * q;
            float g = static_cast<float>(read16(p, o + 2)) * q;
            float b = static_cast<float>(read16(p, o + 4)) * q;
            float a = static_cast<float>(A) * K16;
            return {r, g, b, a};
        }
        case YCbCr:
            return readYCbCr(static_cast<const YCbCrImage&>(img_), x, y);
        case Gray: {
            const auto& m = static_cast<const GrayImage&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X);
            float v = static_cast<float>(m.pix.data()[o]) * K8;
            return {v, v, v, 1};
        }
        case Gray16: {
            const auto& m = static_cast<const Gray16Image&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 2;
            float v = static_cast<float>(read16(m.pix.data(), o)) * K16;
            return {v, v, v, 1};
        }
        case Paletted: {
            const auto& m = static_cast<const PalettedImage&>(img_);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X);
            uint8_t index = m.pix.data()[o];
            // An index past the palette's end reads as transparent black.
            if (index >= palette_.size()) return {0, 0, 0, 0};
            return palette_[index];
        }
        case Generic:
            break;
    }
    // Generic kinds arrive here, with at() supplying a premultiplied 16-bit colour.
    return fromColor(img_.at(x, y));
}

}  // namespace walltint::reference
