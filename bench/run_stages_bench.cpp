// The stages of a cold run on one 4K picture, each timed on its own as the run does it:
// decoding, the three tint passes (colorize into fresh memory, contrast in place, gamma into
// a fresh result), the PNG row filters (into the pages the temporary leaves), and the
// compressor alone over the filtered rows; then the whole encoder, and everything of the
// run but compression in one go. Two more show costs that hide inside the passes: starting
// and joining the workers of the three passes alone, and the workers' first touch of the
// fresh memory the tint takes. The picture is the JPEG, PNG, WebP or BMP file that
// WALLTINT_BENCH_PICTURE names, else the photograph of photo_jpeg.hpp. The tint settings are
// those bench/compare runs with.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "codec/png_encode.hpp"
#include "codec/png_filter.hpp"
#include "encode_timing.hpp"
#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "filters/utils.hpp"
#include "image.hpp"
#include "photo_jpeg.hpp"
#include "support/in_memory.hpp"
#include "sys/pages.hpp"

namespace walltint {
namespace {

Config settings() {
    Config config;
    config.Colorize = {200, 50, 30};
    config.Contrast = 20;
    config.Gamma = 1.2;
    return config;
}

const std::string& pictureFile() {
    static const std::string file = [] {
        const char* path = std::getenv("WALLTINT_BENCH_PICTURE");
        if (!path) return bench::photoJpeg();
        auto content = readFile(path);
        if (!content) std::abort();
        return *content;
    }();
    return file;
}

std::unique_ptr<Image> decoded() {
    const std::string& file = pictureFile();
    Decoder decode = decoderFor(file);
    if (!decode) std::abort();
    auto image = decode(bytesOf(file), {});
    if (!image) std::abort();
    return std::move(*image);
}

// Stages holds the input of every stage, made once by running the stages before it.
struct Stages {
    std::unique_ptr<Image> source = decoded();
    Config config = settings();
    std::shared_ptr<const Filter> colorize =
        Colorize(config.Colorize[0], config.Colorize[1], config.Colorize[2]);
    std::shared_ptr<const Filter> contrast = Contrast(static_cast<float>(config.Contrast));
    std::shared_ptr<const Filter> gamma = Gamma(static_cast<float>(config.Gamma));
    std::unique_ptr<StraightRGBA64Image> colorized = draw(*colorize, *source);
    std::unique_ptr<StraightRGBA64Image> contrasted = draw(*contrast, *colorized);
    std::unique_ptr<RGBAImage> result = processImage(borrowed(*source), config);
    FilteredRows rows = filterRows(*result);
    // The pages the row filters write into, faulted in once, as a run's temporary is.
    mutable Bytes rowPages = filterRows(*result).bytes;

    static std::unique_ptr<StraightRGBA64Image> draw(const Filter& filter, const Image& src) {
        auto out = createTempImage(filter.Bounds(src.bounds()));
        filter.Draw(*out, src, nullptr);
        return out;
    }
};

const Stages& stages() {
    static const Stages s;
    return s;
}

void BM_Stage1_Decode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decoded());
}

void BM_Stage2_Colorize(benchmark::State& state) {
    const Stages& s = stages();
    for (auto _ : state) benchmark::DoNotOptimize(Stages::draw(*s.colorize, *s.source));
}

// In place, as the run draws it; the contrast of its own result costs the same.
void BM_Stage3_Contrast(benchmark::State& state) {
    const Stages& s = stages();
    auto temporary = Stages::draw(*s.colorize, *s.source);
    for (auto _ : state) s.contrast->Draw(*temporary, *temporary, nullptr);
}

void BM_Stage4_Gamma(benchmark::State& state) {
    const Stages& s = stages();
    for (auto _ : state) {
        auto out = std::make_unique<RGBAImage>(s.gamma->Bounds(s.contrasted->bounds()));
        s.gamma->Draw(*out, *s.contrasted, nullptr);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Stage5_RowFilters(benchmark::State& state) {
    const Stages& s = stages();
    for (auto _ : state) s.rowPages = filterRows(*s.result, std::move(s.rowPages)).bytes;
}

// The compressor alone, as the encoder calls it: level 6 over the one buffer of rows.
void BM_Stage6_Compress(benchmark::State& state) {
    timeCompress(state, stages().rows);
}

void BM_Stage7_Encode(benchmark::State& state) {
    timeEncode(state, *stages().result);
}

void BM_Stage8_Tint(benchmark::State& state) {
    const Stages& s = stages();
    for (auto _ : state) benchmark::DoNotOptimize(processImage(borrowed(*s.source), s.config));
}

// Decoding, tinting and row filtering: the whole cold run but compression and the file.
void BM_Stage9_AllButCompression(benchmark::State& state) {
    const Config config = settings();
    for (auto _ : state) {
        Drawn tinted = tintImage(decoded(), config);  // frees the source, as the run does
        benchmark::DoNotOptimize(filterRows(*tinted.image, std::move(tinted.spare)));
    }
}

// The three passes' workers, started and joined with nothing to draw.
void BM_Stage10_Spawn(benchmark::State& state) {
    const int64_t rows = stages().source->bounds().dy();
    for (auto _ : state) {
        for (int pass = 0; pass < 3; ++pass) parallelize(true, 0, rows, [](int64_t, int64_t) {});
    }
}

// The fresh memory of a run's tint, the temporary and the result, first written by the
// workers of a pass, a byte a page, each in the rows of its band.
void BM_Stage11_FirstTouch(benchmark::State& state) {
    const Rect bounds = stages().source->bounds();
    const std::size_t page = pageBytes();
    for (auto _ : state) {
        for (std::size_t size :
             {StraightRGBA64Image::sizeFor(bounds), RGBAImage::sizeFor(bounds)}) {
            Bytes fresh(size);
            const std::size_t rowBytes = size / static_cast<std::size_t>(bounds.dy());
            parallelize(true, 0, bounds.dy(), [&](int64_t first, int64_t end) {
                for (std::size_t i = static_cast<std::size_t>(first) * rowBytes;
                     i < static_cast<std::size_t>(end) * rowBytes; i += page)
                    fresh[i] = 1;
            });
            benchmark::DoNotOptimize(fresh.data());
        }
    }
}

void wallClock(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Stage1_Decode)->Apply(wallClock);
BENCHMARK(BM_Stage2_Colorize)->Apply(wallClock);
BENCHMARK(BM_Stage3_Contrast)->Apply(wallClock);
BENCHMARK(BM_Stage4_Gamma)->Apply(wallClock);
BENCHMARK(BM_Stage5_RowFilters)->Apply(wallClock);
BENCHMARK(BM_Stage6_Compress)->Apply(wallClock);
BENCHMARK(BM_Stage7_Encode)->Apply(wallClock);
BENCHMARK(BM_Stage8_Tint)->Apply(wallClock);
BENCHMARK(BM_Stage9_AllButCompression)->Apply(wallClock);
BENCHMARK(BM_Stage10_Spawn)->Apply(wallClock);
BENCHMARK(BM_Stage11_FirstTouch)->Apply(wallClock);

}  // namespace
}  // namespace walltint
