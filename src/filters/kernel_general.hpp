#pragma once

// The draw loop shared by every filter: rows cut into bands on worker threads, each row read
// into floats, mapped pixel by pixel and written back. A filter only supplies its map, so
// its rule is written once and inlined into this one loop.

#include <atomic>
#include <cstdint>
#include <new>
#include <span>

#include "filters/filter.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

// drawBytesPerColumn is what drawPixels allocates beside the rasters for each column of its
// source: a row of pixels for every band.
inline int64_t drawBytesPerColumn(const Options& opts) {
    return maxBands(opts.Parallelization) * static_cast<int64_t>(sizeof(pixel));
}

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
    // Reading and writing whole rows keeps the branch on the raster kinds out of the column
    // loop; the bytes are those of a pixel-by-pixel walk. Every band's row is allocated here,
    // in one block like the rasters, before any worker starts: running short of memory is
    // then a std::bad_alloc on the calling thread whichever band it hits, never one in a
    // worker, which would end the process. Each row is rounded up to whole cache lines (the
    // block itself is not aligned to one), so two bands share at most the line between them.
    const int64_t bands = std::min(maxBands(opts.Parallelization), srcb.dy());
    const int64_t rowStride = (srcb.dx() + 3) / 4 * 4;
    std::size_t rowBytes = 0;
    if (__builtin_mul_overflow(bands * rowStride, int64_t{sizeof(pixel)}, &rowBytes))
        throw std::bad_alloc();
    Bytes rows(rowBytes);
    std::atomic<int64_t> nextBand = 0;
    parallelizeBands(bands, srcb.Min.Y, srcb.Max.Y, [&](int64_t start, int64_t stop) {
        std::span<pixel> row(reinterpret_cast<pixel*>(rows.data()) + nextBand++ * rowStride,
                             static_cast<std::size_t>(srcb.dx()));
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
