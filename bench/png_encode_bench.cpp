// The PNG encoder on a 4K photo-like picture, and its two stages on their own: the row
// filters, and the compressor over the rows they give.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "codec/png_encode.hpp"
#include "codec/png_filter.hpp"
#include "encode_timing.hpp"

namespace walltint {
namespace {

// photoLike is an opaque picture of smooth gradients and soft shapes under fine grain, which
// filters and compresses about like a photograph. It is the same on every run.
const RGBAImage& photoLike() {
    static const RGBAImage img = [] {
        constexpr int64_t width = 3840, height = 2160;
        RGBAImage out(rect(0, 0, width, height));
        uint32_t state = 12345;
        auto grain = [&] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<int>(state % 9) - 4;
        };
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                double shape = 60 * std::sin(x / 210.0) * std::cos(y / 170.0);
                int base[3] = {static_cast<int>(40 + 150 * x / width + shape),
                               static_cast<int>(30 + 180 * y / height - shape / 2),
                               static_cast<int>(120 + 80 * std::sin((x + y) / 400.0))};
                uint8_t* p = out.pix.data() + out.pixOffset(x, y);
                for (int i = 0; i < 3; ++i)
                    p[i] = static_cast<uint8_t>(std::clamp(base[i] + grain(), 0, 255));
                p[3] = 255;
            }
        return out;
    }();
    return img;
}

void BM_EncodePng(benchmark::State& state) {
    timeEncode(state, photoLike());
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

void BM_FilterRows(benchmark::State& state) {
    const RGBAImage& img = photoLike();
    for (auto _ : state) benchmark::DoNotOptimize(filterRows(img));
}
BENCHMARK(BM_FilterRows)->Unit(benchmark::kMillisecond);

void BM_CompressFilteredRows(benchmark::State& state) {
    timeCompress(state, filterRows(photoLike()));
}
BENCHMARK(BM_CompressFilteredRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace walltint
