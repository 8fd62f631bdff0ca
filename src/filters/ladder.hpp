#pragma once

// The draw of a per-channel filter: red, green and blue each go through one function of a
// value, and alpha passes unchanged.
//
// Fast paths for the special case the tint draws twice, a large 16-bit straight source, the
// kind between two filters of a chain: the sample tables of channel_tables.hpp; everything
// else takes the general draw.

#include <cstdint>

#include "filters/filter.hpp"
#include "filters/kernel_general.hpp"
#include "filters/kernel_lanes.hpp"
#include "filters/kernel_tables.hpp"
#include "filters/lanes.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

// drawChannels stores, for every pixel of the source, the pixel of channel(r), channel(g),
// channel(b) and its alpha, as drawPixels places it.
template <class Channel>
void drawChannels(const pixelGetter& pixGetter, const pixelSetter& pixSetter,
                  const Options* options, const Channel& channel) {
    using namespace channelTables;
    const Options& opts = options ? *options : defaultOptions;
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    // The fast paths draw whole rows, so the destination must take all of every row.
    bool covered = srcb.dx() <= dstb.dx() && srcb.dy() <= dstb.dy();
    if (pixGetter.it == itStraightRGBA64 && covered && !srcb.empty()) {
        const StraightRGBA64Image& src = pixGetter.as<StraightRGBA64Image>();
        // drawRows has drawRow(in, out) draw each source row into its row of dst.
        auto drawRows = [&](auto& dst, auto drawRow) {
            parallelize(opts.Parallelization, srcb.Min.Y, srcb.Max.Y,
                        [&](int64_t start, int64_t stop) {
                            for (int64_t y = start; y < stop; ++y)
                                drawRow(src.pix.data() + src.pixOffset(srcb.Min.X, y),
                                        dst.pix.data() +
                                            dst.pixOffset(dstb.Min.X, dstb.Min.Y + y - srcb.Min.Y));
                        });
        };
        const bool withLanes = lanesAvailable();
#if WALLTINT_LANES
        // A channel with lanes of its own is cheaper to work out than to look up.
        if constexpr (requires(__m256 v) { channel(v); }) {
            if (pixSetter.it == itStraightRGBA64 && withLanes) {
                drawRows(pixSetter.as<StraightRGBA64Image>(), [&](const uint8_t* in, uint8_t* out) {
                    lanes::drawStraightRowByChannel(channel, in, out, srcb.dx());
                });
                return;
            }
        }
#endif
        if (tablePays(srcb, samples) && pixSetter.it == itStraightRGBA64) {
            const straightBytes t = straightTable(channel);
            drawRows(pixSetter.as<StraightRGBA64Image>(), [&](const uint8_t* in, uint8_t* out) {
                drawStraightRow(t, in, out, srcb.dx());
            });
            return;
        }
        if (tablePays(srcb, samples) && pixSetter.it == itRGBA) {
            const opaqueBytes t = opaqueTable(channel);
            drawRows(pixSetter.as<RGBAImage>(), [&](const uint8_t* in, uint8_t* out) {
                drawOpaqueRowBest(t, channel, in, out, srcb.dx(), withLanes);
            });
            return;
        }
    }
    drawPixels(pixGetter, pixSetter, options, [channel](pixel px) {
        return pixel{channel(px.r), channel(px.g), channel(px.b), px.a};
    });
}

}  // namespace walltint
