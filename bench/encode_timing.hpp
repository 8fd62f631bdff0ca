#pragma once

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstddef>
#include <span>

#include "codec/png_encode.hpp"
#include "codec/png_filter.hpp"
#include "raster/raster.hpp"

namespace walltint {

// timeEncode runs the PNG encoder over img once per iteration of state, counting the bytes
// it writes instead of keeping them, and reports the size.
inline void timeEncode(benchmark::State& state, const RGBAImage& img) {
    std::size_t size = 0;
    ByteSink count = [&](std::span<const uint8_t> bytes) -> Result<void> {
        size += bytes.size();
        return {};
    };
    for (auto _ : state) {
        size = 0;
        if (!encodePng(img, count)) state.SkipWithError("encoding failed");
    }
    state.counters["bytes"] = static_cast<double>(size);
}

// timeCompress runs the compressor alone over rows once per iteration of state, as the
// encoder calls it: level 6 over the one buffer, into a fresh block of the bound's size.
inline void timeCompress(benchmark::State& state, const FilteredRows& rows) {
    std::size_t size = 0;
    for (auto _ : state) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
        std::size_t bound = libdeflate_zlib_compress_bound(compressor, rows.bytes.size());
        Bytes out(bound);
        size = libdeflate_zlib_compress(compressor, rows.bytes.data(), rows.bytes.size(),
                                        out.data(), bound);
        libdeflate_free_compressor(compressor);
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(size);
}

}  // namespace walltint
