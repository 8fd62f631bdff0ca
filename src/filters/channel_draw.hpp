#pragma once

// The draw of a per-channel filter: red, green and blue each go through one function of a
// value, and alpha passes unchanged.
//
// A fast path for the special case the tint draws twice: a large 16-bit straight source, the
// kind between two filters of a chain. Its samples take only 65536 values, so the way of a
// sample through the reader, the function and the writer is worked out once per value, and
// the pixels are drawn by table lookups. The tables are filled by the same reader and writer
// as the general draw, so the bytes are the same; everything else takes the general draw.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/draw.hpp"
#include "filters/filter.hpp"
#include "filters/pixel_bytes.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

// tablePays tells whether a source of srcb's size repays a table of `entries` entries of a
// channel function: when a direct draw would call the function (three times a pixel) more
// than twice as often as filling the table does.
inline bool tablePays(Rect srcb, int64_t entries) {
    return !srcb.empty() && srcb.dx() * srcb.dy() * 3 > 2 * entries;
}

namespace channelTables {

// samples is the number of values of a 16-bit sample.
inline constexpr int64_t samples = 65536;

// Sample2 and Sample1 are a stored sample's bytes, in memory order.
using Sample2 = std::array<uint8_t, 2>;
using Sample1 = uint8_t;

// straightBytes are the bytes that a StraightRGBA64Image writer stores for each 16-bit
// sample v of a channel (with channel applied) and of alpha (without).
struct straightBytes {
    std::vector<Sample2> colour = std::vector<Sample2>(samples);
    std::vector<Sample2> alpha = std::vector<Sample2>(samples);
};

template <class Channel>
straightBytes straightTable(const Channel& channel) {
    straightBytes t;
    for (int64_t v = 0; v < samples; ++v) {
        uint8_t in[8] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        in[6] = in[0], in[7] = in[1];
        pixel px = pixelBytes::readStraightRGBA64(in);
        uint8_t out[8];
        pixelBytes::writeStraightRGBA64(out, {channel(px.r), 0, 0, px.a});
        auto i = static_cast<std::size_t>(v);
        t.colour[i] = {out[0], out[1]};
        t.alpha[i] = {out[6], out[7]};
    }
    return t;
}

// opaqueBytes are the bytes that an RGBAImage writer stores for each 16-bit sample v of a
// channel of an opaque pixel, with channel applied, and for the opaque alpha.
struct opaqueBytes {
    std::vector<Sample1> colour = std::vector<Sample1>(samples);
    Sample1 alpha = 0;
};

template <class Channel>
opaqueBytes opaqueTable(const Channel& channel) {
    opaqueBytes t;
    for (int64_t v = 0; v < samples; ++v) {
        uint8_t in[8] = {
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0, 0, 0, 0, 255, 255};
        pixel px = pixelBytes::readStraightRGBA64(in);
        uint8_t out[4];
        pixelBytes::writeRGBA(out, {channel(px.r), 0, 0, px.a});
        t.colour[static_cast<std::size_t>(v)] = out[0];
        t.alpha = out[3];
    }
    return t;
}

}  // namespace channelTables

// drawChannels stores, for every pixel of the source, the pixel of channel(r), channel(g),
// channel(b) and its alpha, as drawPixels places it.
template <class Channel>
void drawChannels(const pixelGetter& pixGetter, const pixelSetter& pixSetter,
                  const Options* options, const Channel& channel) {
    using namespace channelTables;
    const Options& opts = options ? *options : defaultOptions;
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    // The tables draw whole rows, so the destination must take all of every row.
    bool covered = srcb.dx() <= dstb.dx() && srcb.dy() <= dstb.dy();
    if (pixGetter.it == itStraightRGBA64 && covered && tablePays(srcb, samples)) {
        const StraightRGBA64Image& src = pixGetter.as<StraightRGBA64Image>();
        auto rows = [&](int64_t y, auto drawRow) {
            const uint8_t* in = src.pix.data() + src.pixOffset(srcb.Min.X, y);
            drawRow(in, dstb.Min.X, dstb.Min.Y + y - srcb.Min.Y);
        };
        if (pixSetter.it == itStraightRGBA64) {
            StraightRGBA64Image& dst = pixSetter.as<StraightRGBA64Image>();
            const straightBytes t = straightTable(channel);
            parallelize(opts.Parallelization, srcb.Min.Y, srcb.Max.Y,
                        [&](int64_t start, int64_t stop) {
                            for (int64_t y = start; y < stop; ++y)
                                rows(y, [&](const uint8_t* in, int64_t x0, int64_t y0) {
                                    uint8_t* out = dst.pix.data() + dst.pixOffset(x0, y0);
                                    for (int64_t x = 0; x < srcb.dx(); ++x, in += 8, out += 8) {
                                        std::memcpy(out, t.colour[load16(in)].data(), 2);
                                        std::memcpy(out + 2, t.colour[load16(in + 2)].data(), 2);
                                        std::memcpy(out + 4, t.colour[load16(in + 4)].data(), 2);
                                        std::memcpy(out + 6, t.alpha[load16(in + 6)].data(), 2);
                                    }
                                });
                        });
            return;
        }
        if (pixSetter.it == itRGBA) {
            RGBAImage& dst = pixSetter.as<RGBAImage>();
            const opaqueBytes t = opaqueTable(channel);
            parallelize(
                opts.Parallelization, srcb.Min.Y, srcb.Max.Y, [&](int64_t start, int64_t stop) {
                    for (int64_t y = start; y < stop; ++y)
                        rows(y, [&](const uint8_t* in, int64_t x0, int64_t y0) {
                            uint8_t* out = dst.pix.data() + dst.pixOffset(x0, y0);
                            for (int64_t x = 0; x < srcb.dx(); ++x, in += 8, out += 4) {
                                if (load16(in + 6) == 65535) {
                                    out[0] = t.colour[load16(in)];
                                    out[1] = t.colour[load16(in + 2)];
                                    out[2] = t.colour[load16(in + 4)];
                                    out[3] = t.alpha;
                                    continue;
                                }
                                // Premultiplying depends on alpha: the general way.
                                pixel px = pixelBytes::readStraightRGBA64(in);
                                pixelBytes::writeRGBA(
                                    out, {channel(px.r), channel(px.g), channel(px.b), px.a});
                            }
                        });
                });
            return;
        }
    }
    drawPixels(pixGetter, pixSetter, options, [channel](pixel px) {
        return pixel{channel(px.r), channel(px.g), channel(px.b), px.a};
    });
}

}  // namespace walltint
