// Builds a small picture of any raster kind from the input, tints it with settings from the
// input, encodes the result and reads the file back with an independent decoder: it must
// hold exactly the tinted pixels, made straight.
//
// Input layout: kind (an index into the tests' rasterKinds), width - 1, height - 1 and origin
// offsets (one byte each), hue, saturation and strength (float32 each), contrast (int64),
// gamma (float64), then the samples in the order the builders take them; missing bytes read
// as zero.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "codec/png_encode.hpp"
#include "config.hpp"
#include "filters/chain.hpp"
#include "image.hpp"
#include "raster/raster.hpp"
#include "reference/png_reader.hpp"
#include "reference/straight.hpp"
#include "support/rasters.hpp"

namespace walltint {
namespace {

// Input hands out the fuzzer's bytes in order, then zeros; the picture's samples too.
class Input final : public test::SampleSource {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint8_t byte() override { return at_ < size_ ? data_[at_++] : 0; }
    template <class T>
    T value() {
        uint8_t bytes[sizeof(T)];
        for (uint8_t& b : bytes) b = byte();
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace
}  // namespace walltint

using namespace walltint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    uint8_t kind = in.byte();
    int64_t width = in.byte() % 48 + 1;
    int64_t height = in.byte() % 48 + 1;
    int64_t x0 = static_cast<int8_t>(in.byte());
    int64_t y0 = static_cast<int8_t>(in.byte());
    Config config;
    config.Colorize = {in.value<float>(), in.value<float>(), in.value<float>()};
    config.Contrast = in.value<int64_t>();
    config.Gamma = in.value<double>();
    // A configuration file can only hold finite numbers.
    if (!std::all_of(config.Colorize.begin(), config.Colorize.end(),
                     [](float v) { return std::isfinite(v); }) ||
        !std::isfinite(config.Gamma)) {
        return -1;
    }
    const auto& kinds = test::rasterKinds;
    auto source = kinds[kind % std::size(kinds)].make(rect(x0, y0, x0 + width, y0 + height), in, 0);

    auto tinted = processImage(borrowed(*source), config);
    if (tinted->rect != rect(0, 0, width, height)) __builtin_trap();
    std::vector<uint8_t> file;
    auto encoded = encodePng(*tinted, [&file](std::span<const uint8_t> bytes) -> Result<void> {
        file.insert(file.end(), bytes.begin(), bytes.end());
        return {};
    });
    if (!encoded) __builtin_trap();

    DecodedPng png = decodePngIndependently(file);
    if (!png.error.empty() || png.width != width || png.height != height) __builtin_trap();
    const uint8_t* decoded = png.rgba.data();
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x, decoded += 4) {
            const uint8_t* p = tinted->pix.data() + tinted->pixOffset(x, y);
            for (int i = 0; i < 3; ++i) {
                if (decoded[i] != reference::straightSample(p[i], p[3])) __builtin_trap();
            }
            if (decoded[3] != p[3]) __builtin_trap();
        }
    }
    return 0;
}
