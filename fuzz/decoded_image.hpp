#pragma once

// What the decoder fuzz targets do with a picture that decoded: what a run does with it.

#include <cstdint>
#include <span>
#include <string_view>

#include "codec/png_encode.hpp"
#include "config.hpp"
#include "filters/chain.hpp"
#include "image.hpp"
#include "support/in_memory.hpp"

namespace walltint {

// A picture of at most this many pixels is tinted and encoded too; the count keeps every
// input fast, and larger ones only show that the decoder's buffers cover their rectangle.
inline constexpr int64_t tintedPixels = 1 << 16;

// useDecoded reads the corners of img, and tints and encodes a small one with settings
// that exercise every filter.
inline void useDecoded(const Image& img) {
    Rect r = img.bounds();
    if (r.Min != Point{0, 0} || r.dx() <= 0 || r.dy() <= 0) __builtin_trap();
    for (int64_t y : {int64_t{0}, r.dy() - 1})
        for (int64_t x : {int64_t{0}, r.dx() - 1}) img.at(x, y);
    if (r.dx() * r.dy() > tintedPixels) return;
    Config config;
    config.Colorize = {200, 40, 30};
    config.Contrast = -20;
    config.Gamma = 1.2;
    auto tinted = processImage(borrowed(img), config);
    auto encoded = encodePng(*tinted, [](std::span<const uint8_t>) -> Result<void> { return {}; });
    if (!encoded) __builtin_trap();
}

// fuzzDecoder feeds file to decode, as loadImage would after the leading bytes, and uses
// what it decodes.
inline void fuzzDecoder(Decoder decode, std::string_view file) {
    auto image = decode(bytesOf(file), tintMemory());
    if (image) useDecoded(**image);
}

}  // namespace walltint
