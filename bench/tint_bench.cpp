// Throughput of the three tint passes, of plain copies between the same kinds, and of the
// whole tint, on a 3840 x 2160 4:2:0 YCbCr picture as a JPEG decodes it. The argument is
// 0 for one worker thread, 1 for one per processor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "filters/copy.hpp"
#include "filters/utils.hpp"
#include "image.hpp"

namespace walltint {
namespace {

constexpr int64_t width = 3840;
constexpr int64_t height = 2160;

// photoPlane fills a plane of w x h samples the way a photograph does: smooth shading
// over the picture with a little grain, so the branches of the colour rules see what they
// see in real pictures.
void photoPlane(Bytes& pix, int64_t w, int64_t h, double fx, double fy, uint32_t seed) {
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            double grain = static_cast<double>(seed >> 29) - 3.5;
            double v = 128 + 100 * std::sin(fx * x) * std::cos(fy * y) + grain;
            pix[static_cast<std::size_t>(y * w + x)] =
                static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
}

const YCbCrImage& source() {
    static const auto img = [] {
        auto p = std::make_unique<YCbCrImage>(rect(0, 0, width, height), SubsampleRatio::r420);
        photoPlane(p->Y, p->yStride, height, 0.0031, 0.0047, 1);
        int64_t ch = static_cast<int64_t>(p->Cb.size()) / p->cStride;
        photoPlane(p->Cb, p->cStride, ch, 0.0023, 0.0011, 2);
        photoPlane(p->Cr, p->cStride, ch, 0.0017, 0.0029, 3);
        return p;
    }();
    return *img;
}

// temporary is a 16-bit straight picture like the ones between two passes.
const StraightRGBA64Image& temporary() {
    static const auto img = [] {
        auto p = createTempImage(rect(0, 0, width, height));
        copyimage(*p, source(), nullptr);
        return p;
    }();
    return *img;
}

void report(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(width * height) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

template <class Dst>
void drawPass(benchmark::State& state, const Filter& filter, const Image& src) {
    Options options{.Parallelization = state.range(0) != 0};
    Dst dst(rect(0, 0, width, height));
    for (auto _ : state) {
        filter.Draw(dst, src, &options);
        benchmark::DoNotOptimize(dst.pix.data());
    }
    report(state);
}

void BM_CopyYCbCrTo16(benchmark::State& state) {
    drawPass<StraightRGBA64Image>(state, *copyimageFilter::instance(), source());
}
void BM_Colorize(benchmark::State& state) {
    drawPass<StraightRGBA64Image>(state, *Colorize(200, 40, 60), source());
}
void BM_Copy16To16(benchmark::State& state) {
    drawPass<StraightRGBA64Image>(state, *copyimageFilter::instance(), temporary());
}
void BM_Contrast(benchmark::State& state) {
    drawPass<StraightRGBA64Image>(state, *Contrast(20), temporary());
}
void BM_Copy16ToRGBA(benchmark::State& state) {
    drawPass<RGBAImage>(state, *copyimageFilter::instance(), temporary());
}
void BM_Gamma(benchmark::State& state) {
    drawPass<RGBAImage>(state, *Gamma(1.2f), temporary());
}

// BM_Tint is processImage's chain: with argument 1 it is processImage itself.
void BM_Tint(benchmark::State& state) {
    Config config;
    config.Colorize = {200, 40, 60};
    config.Contrast = 20;
    config.Gamma = 1.2;
    FilterChain chain = New({Colorize(200, 40, 60), Contrast(20), Gamma(1.2f)});
    chain.Options.Parallelization = false;
    for (auto _ : state) {
        if (state.range(0) != 0) {
            benchmark::DoNotOptimize(processImage(borrowed(source()), config));
        } else {
            RGBAImage dst(chain.Bounds(source().bounds()));
            chain.Draw(dst, source());
            benchmark::DoNotOptimize(dst.pix.data());
        }
    }
    report(state);
}

// onOneAndAllProcessors runs a benchmark with one worker thread and with one per processor,
// timed by the wall clock, since the workers' time is not the calling thread's.
void onOneAndAllProcessors(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyYCbCrTo16)->Apply(onOneAndAllProcessors);
BENCHMARK(BM_Colorize)->Apply(onOneAndAllProcessors);
BENCHMARK(BM_Copy16To16)->Apply(onOneAndAllProcessors);
BENCHMARK(BM_Contrast)->Apply(onOneAndAllProcessors);
BENCHMARK(BM_Copy16ToRGBA)->Apply(onOneAndAllProcessors);
BENCHMARK(BM_Gamma)->Apply(onOneAndAllProcessors);
BENCHMARK(BM_Tint)->Apply(onOneAndAllProcessors);

}  // namespace
}  // namespace walltint
