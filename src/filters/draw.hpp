#pragma once

// The draw loop shared by every filter: rows cut into bands on worker threads, each row read
// into floats, mapped pixel by pixel and written back. A filter only supplies its map, so
// its rule is written once and inlined into this one loop.

#include <cstdint>
#include <vector>

#include "filters/filter.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

// drawPixels stores map(px) for every pixel px that pixGetter reads, at the same offset from
// pixSetter's Min corner as px has from pixGetter's. Rows run in bands as parallelize cuts
// them; map is called from several threads at once and must not change shared state.
template <class Map>
void drawPixels(const pixelGetter& pixGetter, const pixelSetter& pixSetter, const Options* options,
                const Map& map) {
    const Options& opts = options ? *options : defaultOptions;
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    if (srcb.empty()) return;
    parallelize(opts.Parallelization, srcb.Min.Y, srcb.Max.Y, [&](int64_t start, int64_t stop) {
        // Reading and writing whole rows keeps the branch on the raster kinds out of the
        // column loop; the bytes are those of a pixel-by-pixel walk.
        std::vector<pixel> row(static_cast<std::size_t>(srcb.dx()));
        // A copy of its own lets the compiler keep the map's captures in registers: stores
        // into the row cannot alias them.
        Map rowMap = map;
        for (int64_t y = start; y < stop; ++y) {
            pixGetter.getRow(srcb.Min.X, y, row);
            for (pixel& px : row) px = rowMap(px);
            pixSetter.setRow(dstb.Min.X, dstb.Min.Y + y - srcb.Min.Y, row);
        }
    });
}

}  // namespace walltint
