#pragma once

// The eight-lane kernels: the byte twins of pixel_bytes.hpp (the YCbCr reader and the
// StraightRGBA64Image writer of opaque pixels), and the rows they draw. Two passes of the tint
// run on them: a colour map over a JPEG's YCbCr picture into a 16-bit straight temporary, eight
// pixels at a time, and a per-channel curve with lanes of its own, Contrast's, over a 16-bit
// straight row, four pixels at a time. Each lane does the same IEEE operations in the same
// order as the plain kernel it is the twin of, so that both give the same bytes. Which rows
// take them is the ladder's choice (ladder.hpp); a row's last few pixels take the plain
// reader, map and writer.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "filters/kernel_general.hpp"
#include "filters/lanes.hpp"
#include "filters/pixel_bytes.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

#if WALLTINT_LANES
namespace lanes {

// bytesToLanes is eight bytes, one a lane.
WALLTINT_LANES_TARGET inline __m256i bytesToLanes(const uint8_t* p) {
    int64_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(v));
}

// bytesToLanePairs is four bytes, each in two neighbouring lanes: chroma shared by two columns.
WALLTINT_LANES_TARGET inline __m256i bytesToLanePairs(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    __m256i four = _mm256_castsi128_si256(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
    return _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

// clampi32 of every lane, for min <= max as in every use.
WALLTINT_LANES_TARGET inline __m256i clampi32(__m256i v, int32_t min, int32_t max) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(min)), _mm256_set1_epi32(max));
}

// times is k times every lane.
WALLTINT_LANES_TARGET inline __m256i times(int32_t k, __m256i v) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(k), v);
}

// readYCbCr is pixelBytes::readYCbCr of eight samples. The integer steps are exact in either
// order, and the conversion to float rounds to nearest as a cast does.
WALLTINT_LANES_TARGET inline Lanes readYCbCr(__m256i y, __m256i cb, __m256i cr) {
    __m256i y1 = _mm256_mullo_epi32(y, _mm256_set1_epi32(100000));
    __m256i cb1 = _mm256_sub_epi32(cb, _mm256_set1_epi32(128));
    __m256i cr1 = _mm256_sub_epi32(cr, _mm256_set1_epi32(128));
    __m256i r = clampi32(_mm256_add_epi32(y1, times(140200, cr1)), 0, 25500000);
    __m256i g = clampi32(
        _mm256_sub_epi32(_mm256_sub_epi32(y1, times(34414, cb1)), times(71414, cr1)), 0, 25500000);
    __m256i b = clampi32(_mm256_add_epi32(y1, times(177200, cb1)), 0, 25500000);
    __m256 k = _mm256_set1_ps(kYCbCr);
    return {_mm256_mul_ps(_mm256_cvtepi32_ps(r), k), _mm256_mul_ps(_mm256_cvtepi32_ps(g), k),
            _mm256_mul_ps(_mm256_cvtepi32_ps(b), k)};
}

// f32u16 of every lane, each sample in the low half of its 32-bit lane.
WALLTINT_LANES_TARGET inline __m256i f32u16(__m256 val) {
    __m256 sum = _mm256_add_ps(val, _mm256_set1_ps(0.5f));
    __m256 clamped = minf32(maxf32(sum, _mm256_setzero_ps()), _mm256_set1_ps(65535));
    return _mm256_cvttps_epi32(clamped);
}

// swapBytes16 swaps the bytes of every 16-bit sample: stored samples, high byte first, to
// numbers and back.
WALLTINT_LANES_TARGET inline __m256i swapBytes16(__m256i v) {
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                          0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm256_shuffle_epi8(v, swap);
}

// writeOpaqueStraightRGBA64 is pixelBytes::writeStraightRGBA64 of eight opaque pixels at p:
// 64 bytes, every sample high byte first.
WALLTINT_LANES_TARGET inline void writeOpaqueStraightRGBA64(uint8_t* p, const Lanes& px) {
    __m256 scale = _mm256_set1_ps(65535.0f);
    __m256i r = f32u16(_mm256_mul_ps(px.r, scale));
    __m256i g = f32u16(_mm256_mul_ps(px.g, scale));
    __m256i b = f32u16(_mm256_mul_ps(px.b, scale));
    // Red and green share a 32-bit lane, as do blue and the opaque alpha; each 16-bit half
    // then has its bytes swapped, and the halves of a pixel are put side by side.
    __m256i rg = _mm256_or_si256(r, _mm256_slli_epi32(g, 16));
    __m256i ba = _mm256_or_si256(b, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u)));
    rg = swapBytes16(rg);
    ba = swapBytes16(ba);
    __m256i low = _mm256_unpacklo_epi32(rg, ba);   // pixels 0, 1 | 4, 5
    __m256i high = _mm256_unpackhi_epi32(rg, ba);  // pixels 2, 3 | 6, 7
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32),
                        _mm256_permute2x128_si256(low, high, 0x31));
}

// channelSamples is what the StraightRGBA64Image reader, channel and writer make of the
// 16-bit samples of two pixels, red, green, blue and alpha in lanes 0 to 3 and 4 to 7:
// channel goes through the colour, and alpha through the reader and writer alone.
template <class Channel>
WALLTINT_LANES_TARGET inline __m256i channelSamples(const Channel& channel, __m256i samples) {
    __m256 read = _mm256_mul_ps(_mm256_cvtepi32_ps(samples), _mm256_set1_ps(k16));
    __m256 mapped = _mm256_blend_ps(channel(read), read, 0x88);
    return f32u16(_mm256_mul_ps(mapped, _mm256_set1_ps(65535.0f)));
}

// drawStraightRowByChannel is the plain reader, channel and writer over n pixels of a
// StraightRGBA64Image row, four pixels at a time by channel's lanes.
template <class Channel>
WALLTINT_LANES_TARGET void drawStraightRowByChannel(const Channel& channel, const uint8_t* in,
                                                    uint8_t* out, int64_t n) {
    const __m256i zero = _mm256_setzero_si256();
    int64_t x = 0;
    for (; x + 4 <= n; x += 4, in += 32, out += 32) {
        __m256i v = swapBytes16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
        // Widening pixels 0 and 2 and then 1 and 3 to 32 bits; packing undoes it.
        __m256i even = channelSamples(channel, _mm256_unpacklo_epi16(v, zero));
        __m256i odd = channelSamples(channel, _mm256_unpackhi_epi16(v, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            swapBytes16(_mm256_packus_epi32(even, odd)));
    }
    for (; x < n; ++x, in += 8, out += 8) {
        pixel px = pixelBytes::readStraightRGBA64(in);
        pixelBytes::writeStraightRGBA64(out, {channel(px.r), channel(px.g), channel(px.b), px.a});
    }
}

// drawYCbCrRows draws the source rows [start, stop) eight pixels at a time; Halved tells
// whether two columns share a chroma sample.
template <bool Halved, class Map>
WALLTINT_LANES_TARGET void drawYCbCrRows(const pixelGetter& pixGetter, const pixelSetter& pixSetter,
                                         int64_t start, int64_t stop, const Map& map) {
    const YCbCrImage& src = pixGetter.as<YCbCrImage>();
    StraightRGBA64Image& dst = pixSetter.as<StraightRGBA64Image>();
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    const int64_t whole = srcb.dx() / 8 * 8;
    Map rowMap = map;
    for (int64_t y = start; y < stop; ++y) {
        const uint8_t* luma = src.Y.data() + src.yOffset(srcb.Min.X, y);
        int64_t c = src.cOffset(srcb.Min.X, y, chromaDivisors(src.ratio));
        const uint8_t* cb = src.Cb.data() + c;
        const uint8_t* cr = src.Cr.data() + c;
        int64_t dsty = dstb.Min.Y + y - srcb.Min.Y;
        uint8_t* out = dst.pix.data() + dst.pixOffset(dstb.Min.X, dsty);
        for (int64_t x = 0; x < whole; x += 8) {
            int64_t k = Halved ? x / 2 : x;
            Lanes px = Halved ? readYCbCr(bytesToLanes(luma + x), bytesToLanePairs(cb + k),
                                          bytesToLanePairs(cr + k))
                              : readYCbCr(bytesToLanes(luma + x), bytesToLanes(cb + k),
                                          bytesToLanes(cr + k));
            writeOpaqueStraightRGBA64(out + x * 8, rowMap(px));
        }
        std::array<pixel, 8> rest;
        std::span<pixel> tail(rest.data(), static_cast<std::size_t>(srcb.dx() - whole));
        pixGetter.getRow(srcb.Min.X + whole, y, tail);
        for (pixel& px : tail) px = rowMap(px);
        pixSetter.setRow(dstb.Min.X + whole, dsty, tail);
    }
}

// drawYCbCr draws as drawPixels does, eight pixels at a time: for a map with lanes, a YCbCr
// source whose chroma serves one or two columns and starts at its first column, and a
// StraightRGBA64Image destination that takes whole rows.
template <class Map>
void drawYCbCr(const pixelGetter& pixGetter, const pixelSetter& pixSetter, const Options* options,
               const Map& map) {
    const Options& opts = options ? *options : defaultOptions;
    Rect srcb = pixGetter.bounds;
    int64_t columns = chromaDivisors(pixGetter.as<YCbCrImage>().ratio).X;
    parallelize(opts.Parallelization, srcb.Min.Y, srcb.Max.Y, [&](int64_t start, int64_t stop) {
        if (columns == 2)
            drawYCbCrRows<true>(pixGetter, pixSetter, start, stop, map);
        else
            drawYCbCrRows<false>(pixGetter, pixSetter, start, stop, map);
    });
}

}  // namespace lanes
#endif

}  // namespace walltint
