#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <span>

#include "platform/png_encode.hpp"
#include "platform/raster.hpp"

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

}  // namespace walltint
