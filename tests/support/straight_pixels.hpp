#pragma once

// The samples of a decoded 8-bit picture as the references hold them: straight R, G, B, A,
// a pixel after another, rows top down.

#include <cstddef>
#include <string>

#include "raster/raster.hpp"

namespace walltint::test {

// straightPixels gives the samples of a StraightRGBAImage, an opaque RGBAImage or a
// PalettedImage of opaque colours; any other kind gives nothing.
inline std::string straightPixels(const Image& img) {
    Rect r = img.bounds();
    std::string out;
    auto packed = [&](const auto& raster) {
        for (int64_t y = r.Min.Y; y < r.Max.Y; ++y)
            out.append(
                reinterpret_cast<const char*>(raster.pix.data() + raster.pixOffset(r.Min.X, y)),
                static_cast<std::size_t>(r.dx() * 4));
    };
    if (auto* s = dynamic_cast<const StraightRGBAImage*>(&img)) packed(*s);
    if (auto* p = dynamic_cast<const RGBAImage*>(&img)) packed(*p);
    if (auto* p = dynamic_cast<const PalettedImage*>(&img)) {
        for (int64_t y = r.Min.Y; y < r.Max.Y; ++y) {
            for (int64_t x = r.Min.X; x < r.Max.X; ++x) {
                std::size_t index = p->pix[static_cast<std::size_t>(p->pixOffset(x, y))];
                Color c = index < p->palette.size() ? p->palette[index] : Color{};
                for (uint16_t v : {c.r, c.g, c.b, c.a}) out += static_cast<char>(v >> 8);
            }
        }
    }
    return out;
}

}  // namespace walltint::test
