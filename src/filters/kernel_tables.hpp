#pragma once

// The sample tables of a per-channel filter over a 16-bit straight source, the kind between
// two filters of a chain. Its samples take only 65536 values, so the way of a sample through
// the reader, the function and the writer is worked out once per value, and rows are drawn
// by table lookups, an 8-bit result's eight pixels at a time where the processor has lanes.
// The tables are filled by the same reader and writer as the general draw, so the bytes are
// the same.

#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/lanes.hpp"
#include "filters/pixel_bytes.hpp"
#include "raster/raster.hpp"

namespace walltint {

namespace channelTables {

// samples is the number of values of a 16-bit sample.
inline constexpr int64_t samples = 65536;

// A table is indexed by a stored 16-bit sample as it lies in memory, its two bytes read as
// one native number, and holds the bytes to store the same way: rows then move by plain
// loads, lookups and stores, with no byte swapping. stored is that number for a sample v.
inline uint16_t stored(int64_t v) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    uint16_t n;
    std::memcpy(&n, bytes, sizeof n);
    return n;
}

// StraightBytes are the bytes that a StraightRGBA64Image writer stores for each 16-bit
// sample of a channel (with channel applied) and of alpha (without): one table of both, the
// colour's first.
struct StraightBytes {
    static constexpr std::size_t alphaAt = samples;
    std::vector<uint16_t> entries = std::vector<uint16_t>(2 * samples);

    uint16_t colour(uint16_t in) const { return entries[in]; }
    uint16_t alpha(uint16_t in) const { return entries[alphaAt + in]; }
};

template <class Channel>
StraightBytes straightTable(const Channel& channel) {
    StraightBytes t;
    for (int64_t v = 0; v < samples; ++v) {
        uint8_t in[8] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        in[6] = in[0], in[7] = in[1];
        pixel px = pixelBytes::readStraightRGBA64(in);
        uint8_t out[8];
        pixelBytes::writeStraightRGBA64(out, {channel(px.r), 0, 0, px.a});
        std::memcpy(&t.entries[stored(v)], out, 2);
        std::memcpy(&t.entries[StraightBytes::alphaAt + stored(v)], out + 6, 2);
    }
    return t;
}

// drawStraightRow draws n pixels from in to out by t, as they lie in memory.
inline void drawStraightRow(const StraightBytes& t, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t x = 0; x < n; ++x, in += 8, out += 8) {
        uint16_t in16[4];
        std::memcpy(in16, in, sizeof in16);
        const uint16_t bytes[4] = {t.colour(in16[0]), t.colour(in16[1]), t.colour(in16[2]),
                                   t.alpha(in16[3])};
        std::memcpy(out, bytes, sizeof bytes);
    }
}

// OpaqueBytes are the bytes that an RGBAImage writer stores for each 16-bit sample of a
// channel of an opaque pixel, with channel applied, and for the opaque alpha. The colour
// table ends in three padding bytes, as a lane reads 4 bytes.
struct OpaqueBytes {
    std::vector<uint8_t> colour = std::vector<uint8_t>(samples + 3);
    uint8_t alpha = 0;
};

template <class Channel>
OpaqueBytes opaqueTable(const Channel& channel) {
    OpaqueBytes t;
    for (int64_t v = 0; v < samples; ++v) {
        uint8_t in[8] = {
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0, 0, 0, 0, 255, 255};
        pixel px = pixelBytes::readStraightRGBA64(in);
        uint8_t out[4];
        pixelBytes::writeRGBA(out, {channel(px.r), 0, 0, px.a});
        t.colour[stored(v)] = out[0];
        t.alpha = out[3];
    }
    return t;
}

// drawOpaqueRow draws n pixels from in to out: an opaque pixel by t, any other by the
// general reader, channel and writer, since premultiplying depends on alpha.
template <class Channel>
void drawOpaqueRow(const OpaqueBytes& t, const Channel& channel, const uint8_t* in, uint8_t* out,
                   int64_t n) {
    for (int64_t x = 0; x < n; ++x, in += 8, out += 4) {
        uint16_t in16[4];
        std::memcpy(in16, in, sizeof in16);
        if (in16[3] == 0xFFFF) {
            const uint8_t bytes[4] = {t.colour[in16[0]], t.colour[in16[1]], t.colour[in16[2]],
                                      t.alpha};
            std::memcpy(out, bytes, sizeof bytes);
            continue;
        }
        pixel px = pixelBytes::readStraightRGBA64(in);
        pixelBytes::writeRGBA(out, {channel(px.r), channel(px.g), channel(px.b), px.a});
    }
}

#if WALLTINT_LANES
// lookUpOpaque looks up the colour of four opaque pixels of px, each 32-bit lane of which
// holds two samples as they lie in memory, red and green or blue and alpha; each lane comes
// out as the two bytes to store, red and green or blue and the opaque alpha.
WALLTINT_LANES_TARGET inline __m256i lookUpOpaque(const OpaqueBytes& t, __m256i px) {
    const int* base = reinterpret_cast<const int*>(t.colour.data());
    const __m256i low8 = _mm256_set1_epi32(0xFF);
    __m256i first =
        _mm256_i32gather_epi32(base, _mm256_and_si256(px, _mm256_set1_epi32(0xFFFF)), 1);
    __m256i next = _mm256_i32gather_epi32(base, _mm256_srli_epi32(px, 16), 1);
    next = _mm256_blend_epi32(_mm256_and_si256(next, low8), _mm256_set1_epi32(t.alpha), 0xAA);
    return _mm256_or_si256(_mm256_and_si256(first, low8), _mm256_slli_epi32(next, 8));
}

// drawOpaqueRowLanes is drawOpaqueRow eight pixels at a time where all eight are opaque.
template <class Channel>
WALLTINT_LANES_TARGET void drawOpaqueRowLanes(const OpaqueBytes& t, const Channel& channel,
                                              const uint8_t* in, uint8_t* out, int64_t n) {
    // Alpha is the second sample of every other lane.
    const __m256i opaque = _mm256_setr_epi32(0, -65536, 0, -65536, 0, -65536, 0, -65536);
    int64_t x = 0;
    for (; x + 8 <= n; x += 8, in += 64, out += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
        __m256i alphas = _mm256_and_si256(_mm256_and_si256(a, b), opaque);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) != -1) {
            drawOpaqueRow(t, channel, in, out, 8);
            continue;
        }
        // Each lane holds two bytes to store; packing the lanes to 16 bits puts pixels 0, 1,
        // 4, 5 in the low half and 2, 3, 6, 7 in the high one, in 8-byte units.
        __m256i packed = _mm256_packus_epi32(lookUpOpaque(t, a), lookUpOpaque(t, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    drawOpaqueRow(t, channel, in, out, n - x);
}
#endif

}  // namespace channelTables

}  // namespace walltint
