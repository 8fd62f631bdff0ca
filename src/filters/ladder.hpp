#pragma once

// The ladder: the one place where a colour filter's draw chooses its path. A draw finds its
// DrawSite once; choosePath takes the first fast path whose condition holds, one condition a
// line, and falls back to the general draw of kernel_general.hpp, which reads, maps and
// writes every kind through float pixels. The kernels behind the paths choose nothing.
//
// Every fast path is a twin of the general draw and gives its bytes:
//   ycbcrLanes          kernel_lanes.hpp    a colour map with lanes, from a JPEG's YCbCr picture
//                                           whose chroma serves at most two columns, into a
//                                           16-bit straight image, eight pixels at a time;
//   channelLanes        kernel_lanes.hpp    a channel with lanes (Contrast's curve), 16-bit
//                                           straight into 16-bit straight, four pixels a time;
//   straightTable       kernel_tables.hpp   any channel, 16-bit straight into 16-bit straight,
//                                           by a table of every sample;
//   opaqueTableGathers  kernel_tables.hpp   any channel, 16-bit straight into 8-bit
//                                           premultiplied, by a table, eight opaque pixels a
//                                           time with AVX2 gathers;
//   opaqueTable         kernel_tables.hpp   the same a pixel at a time.
// Below the paths, every fast form names the plain one it is the twin of, and gives its
// floats or bytes:
//   rule_hsl.hpp        saturatedHSLToRGB of convertHSLToRGB, HueCurvePiece of hueToChannel
//                       (both branch-free), and the eight-lane lightness and saturatedHSLToRGB;
//   rule_colorize.hpp   the eight-lane ColorizeMap and its rules;
//   rule_curves.hpp     the eight-lane ContrastCurve;
//   kernel_lanes.hpp    the eight-lane YCbCr reader and opaque 16-bit straight writer;
//   pixel_bytes.hpp     readYCbCrRun of readYCbCrAt, stepping along a row;
//   pixels.cpp          the row readers and writers, built twice: plain and for AVX2.
//
// A per-channel rule that reads its float table (rule_lut.hpp) does so on every path, the
// general one included: the table is the rule's arithmetic, not a path.
//
// forcePlainPaths(true) (sys/simd.hpp) limits the ladder to the general draw, the plain path
// of every draw; a build without lanes (WALLTINT_LANES 0) leaves the lane paths out and keeps
// the tables.

#include <cstdint>

#include "filters/filter.hpp"
#include "filters/kernel_general.hpp"
#include "filters/kernel_lanes.hpp"
#include "filters/kernel_tables.hpp"
#include "filters/lanes.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"
#include "sys/simd.hpp"

namespace walltint {

// DrawPath is a way a draw can go; see the list above.
enum class DrawPath : int8_t {
    ycbcrLanes,
    channelLanes,
    straightTable,
    opaqueTableGathers,
    opaqueTable,
    general,
};

// DrawSite is what the path of a draw turns on.
struct DrawSite {
    imageType from = itGeneric;
    imageType to = itGeneric;
    bool perChannel = false;       // a function of one value, not of a whole pixel
    bool functionLanes = false;    // the function has an eight-lane twin
    bool lanes = false;            // lanesAvailable()
    bool plainOnly = false;        // plainPathsForced()
    bool wholeRows = false;        // a source with pixels whose every row the destination takes
    bool tablePays = false;        // a source that repays a table of every 16-bit sample
    bool chromaFitsLanes = false;  // YCbCr chroma that serves at most two columns, from the first
};

// tablePays tells whether a source of srcb's size repays a table of `entries` entries of a
// channel function: when a direct draw would call the function (three times a pixel) more
// than twice as often as filling the table does.
inline bool tablePays(Rect srcb, int64_t entries) {
    return !srcb.empty() && srcb.dx() * srcb.dy() * 3 > 2 * entries;
}

// siteOf finds the site of a draw from pixGetter into pixSetter by a function of one value
// (perChannel) or of a pixel, with lanes of its own or not.
inline DrawSite siteOf(const pixelGetter& pixGetter, const pixelSetter& pixSetter, bool perChannel,
                       bool functionLanes) {
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    DrawSite site{
        .from = pixGetter.it,
        .to = pixSetter.it,
        .perChannel = perChannel,
        .functionLanes = functionLanes,
        .lanes = lanesAvailable(),
        .plainOnly = plainPathsForced(),
        .wholeRows = !srcb.empty() && srcb.dx() <= dstb.dx() && srcb.dy() <= dstb.dy(),
        .tablePays = tablePays(srcb, channelTables::samples),
    };
    if (pixGetter.it == itYCbCr) {
        int64_t columns = chromaDivisors(pixGetter.as<YCbCrImage>().ratio).X;
        site.chromaFitsLanes = columns <= 2 && srcb.Min.X >= 0 && srcb.Min.X % columns == 0;
    }
    return site;
}

// choosePath is the ladder: the first fast path whose condition holds, else the general draw.
inline DrawPath choosePath(const DrawSite& s) {
    const bool map = !s.perChannel;
    const bool withLanes = s.lanes && s.functionLanes;
    const bool fromYCbCr = s.from == itYCbCr;
    const bool from16 = s.from == itStraightRGBA64;
    const bool into16 = s.to == itStraightRGBA64;
    const bool into8 = s.to == itRGBA;
    const bool table = s.perChannel && s.tablePays && from16;
    if (s.plainOnly || !s.wholeRows) return DrawPath::general;
    if (map && withLanes && fromYCbCr && s.chromaFitsLanes && into16) return DrawPath::ycbcrLanes;
    if (s.perChannel && withLanes && from16 && into16) return DrawPath::channelLanes;
    if (table && into16) return DrawPath::straightTable;
    if (table && into8 && s.lanes) return DrawPath::opaqueTableGathers;
    if (table && into8) return DrawPath::opaqueTable;
    return DrawPath::general;
}

// channelHasLanes and mapHasLanes tell whether a function has an eight-lane twin: a channel
// of __m256, a map of Lanes.
#if WALLTINT_LANES
template <class Channel>
inline constexpr bool channelHasLanes = requires(const Channel& channel, __m256 v) {
    channel(v);
};
template <class Map>
inline constexpr bool mapHasLanes = requires(const Map& map, Lanes px) {
    map(px);
};
#else
template <class Channel>
inline constexpr bool channelHasLanes = false;
template <class Map>
inline constexpr bool mapHasLanes = false;
#endif

// drawStraightRows has drawRow(in, out, n) draw every row of the StraightRGBA64Image source,
// n pixels, into its row of the destination, a Dst, in bands on worker threads.
template <class Dst, class DrawRow>
void drawStraightRows(const pixelGetter& pixGetter, const pixelSetter& pixSetter,
                      const Options* options, const DrawRow& drawRow) {
    const Options& opts = options ? *options : defaultOptions;
    const StraightRGBA64Image& src = pixGetter.as<StraightRGBA64Image>();
    Dst& dst = pixSetter.as<Dst>();
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    parallelize(opts.Parallelization, srcb.Min.Y, srcb.Max.Y, [&](int64_t start, int64_t stop) {
        for (int64_t y = start; y < stop; ++y)
            drawRow(src.pix.data() + src.pixOffset(srcb.Min.X, y),
                    dst.pix.data() + dst.pixOffset(dstb.Min.X, dstb.Min.Y + y - srcb.Min.Y),
                    srcb.dx());
    });
}

// drawChannelsBy stores, for every pixel of the source, the pixel of channel(r), channel(g),
// channel(b) and its alpha, as drawPixels places it, by path; a path that cannot serve this
// channel, or that the build leaves out, draws as the general draw.
template <class Channel>
void drawChannelsBy(DrawPath path, const pixelGetter& pixGetter, const pixelSetter& pixSetter,
                    const Options* options, const Channel& channel) {
    using namespace channelTables;
    switch (path) {
#if WALLTINT_LANES
        case DrawPath::channelLanes:
            if constexpr (channelHasLanes<Channel>) {
                return drawStraightRows<StraightRGBA64Image>(
                    pixGetter, pixSetter, options, [&](const uint8_t* in, uint8_t* out, int64_t n) {
                        lanes::drawStraightRowByChannel(channel, in, out, n);
                    });
            }
            break;
        case DrawPath::opaqueTableGathers: {
            const OpaqueBytes t = opaqueTable(channel);
            return drawStraightRows<RGBAImage>(pixGetter, pixSetter, options,
                                               [&](const uint8_t* in, uint8_t* out, int64_t n) {
                                                   drawOpaqueRowLanes(t, channel, in, out, n);
                                               });
        }
#endif
        case DrawPath::straightTable: {
            const StraightBytes t = straightTable(channel);
            return drawStraightRows<StraightRGBA64Image>(
                pixGetter, pixSetter, options, [&](const uint8_t* in, uint8_t* out, int64_t n) {
                    drawStraightRow(t, in, out, n);
                });
        }
        case DrawPath::opaqueTable: {
            const OpaqueBytes t = opaqueTable(channel);
            return drawStraightRows<RGBAImage>(pixGetter, pixSetter, options,
                                               [&](const uint8_t* in, uint8_t* out, int64_t n) {
                                                   drawOpaqueRow(t, channel, in, out, n);
                                               });
        }
        default:
            break;
    }
    drawPixels(pixGetter, pixSetter, options, [channel](pixel px) {
        return pixel{channel(px.r), channel(px.g), channel(px.b), px.a};
    });
}

// drawMapBy stores map(px) for every pixel px of the source, as drawPixels places it, by
// path; a path that cannot serve this map, or that the build leaves out, draws as the general
// draw.
template <class Map>
void drawMapBy(DrawPath path, const pixelGetter& pixGetter, const pixelSetter& pixSetter,
               const Options* options, const Map& map) {
#if WALLTINT_LANES
    if constexpr (mapHasLanes<Map>) {
        if (path == DrawPath::ycbcrLanes)
            return lanes::drawYCbCr(pixGetter, pixSetter, options, map);
    }
#endif
    (void)path;
    drawPixels(pixGetter, pixSetter, options, map);
}

// drawChannels draws by channel on the path the ladder chooses.
template <class Channel>
void drawChannels(const pixelGetter& pixGetter, const pixelSetter& pixSetter,
                  const Options* options, const Channel& channel) {
    DrawPath path = choosePath(siteOf(pixGetter, pixSetter, true, channelHasLanes<Channel>));
    drawChannelsBy(path, pixGetter, pixSetter, options, channel);
}

// drawMap draws by map on the path the ladder chooses.
template <class Map>
void drawMap(const pixelGetter& pixGetter, const pixelSetter& pixSetter, const Options* options,
             const Map& map) {
    DrawPath path = choosePath(siteOf(pixGetter, pixSetter, false, mapHasLanes<Map>));
    drawMapBy(path, pixGetter, pixSetter, options, map);
}

}  // namespace walltint
