#pragma once

// A fast path of drawPixels for the pass the tint starts with: a JPEG's YCbCr picture, its
// chroma shared by no more than two columns, drawn by a map that has lanes into a 16-bit
// straight temporary. Eight pixels at a time are read, mapped and written by the twins in
// lanes.hpp; the last few of a row, and every other case, take the plain draw.

#include <array>
#include <cstdint>
#include <span>

#include "filters/draw.hpp"
#include "filters/lanes.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

#if WALLTINT_LANES
namespace lanes {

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
            Lanes px = Halved
                           ? readYCbCr(widen8(luma + x), widenHalved8(cb + k), widenHalved8(cr + k))
                           : readYCbCr(widen8(luma + x), widen8(cb + k), widen8(cr + k));
            writeOpaqueStraightRGBA64(out + x * 8, rowMap(px));
        }
        std::array<pixel, 8> rest;
        std::span<pixel> tail(rest.data(), static_cast<std::size_t>(srcb.dx() - whole));
        pixGetter.getRow(srcb.Min.X + whole, y, tail);
        for (pixel& px : tail) px = rowMap(px);
        pixSetter.setRow(dstb.Min.X + whole, dsty, tail);
    }
}

}  // namespace lanes
#endif

// drawLanes draws as drawPixels does, and returns true, where its fast path serves: a
// processor with lanes, a map with lanes, a YCbCr source whose chroma is shared by one or
// two columns and starts at its first column, and a StraightRGBA64Image destination that
// takes whole rows. Otherwise it draws nothing and returns false.
template <class Map>
bool drawLanes(const pixelGetter& pixGetter, const pixelSetter& pixSetter, const Options* options,
               const Map& map) {
#if WALLTINT_LANES
    if constexpr (requires(Lanes px) { map(px); }) {
        if (!lanesAvailable() || pixGetter.it != itYCbCr || pixSetter.it != itStraightRGBA64)
            return false;
        Rect srcb = pixGetter.bounds;
        Rect dstb = pixSetter.bounds;
        int64_t columns = chromaDivisors(pixGetter.as<YCbCrImage>().ratio).X;
        bool aligned = srcb.Min.X >= 0 && srcb.Min.X % columns == 0;
        bool covered = srcb.dx() <= dstb.dx() && srcb.dy() <= dstb.dy();
        if (columns > 2 || !aligned || !covered || srcb.empty()) return false;
        const Options& opts = options ? *options : defaultOptions;
        parallelize(opts.Parallelization, srcb.Min.Y, srcb.Max.Y, [&](int64_t start, int64_t stop) {
            if (columns == 2)
                lanes::drawYCbCrRows<true>(pixGetter, pixSetter, start, stop, map);
            else
                lanes::drawYCbCrRows<false>(pixGetter, pixSetter, start, stop, map);
        });
        return true;
    }
#endif
    (void)pixGetter, (void)pixSetter, (void)options, (void)map;
    return false;
}

}  // namespace walltint
