#include "filters/pixel_bytes.hpp"

#include <bit>

namespace walltint {
namespace {

// paletteEpsilon is the float nearest 1 / (2 * 65535^2): a palette entry this close is taken at
// once.
constexpr float paletteEpsilon = std::bit_cast<float>(0x2F000100u);

}  // namespace

std::vector<pixel> convertPalette(const std::vector<Color>& p) {
    std::vector<pixel> out;
    out.reserve(p.size());
    for (Color c : p) out.push_back(pixelFromColor(c));
    return out;
}

int64_t getPaletteIndex(std::span<const pixel> pal, pixel px) {
    int64_t best = 0;
    // 4 is the largest distance between two pixels inside the unit cube.
    float dmin = 4.0f;
    for (std::size_t i = 0; i < pal.size(); ++i) {
        float dr = px.r - pal[i].r;
        float dg = px.g - pal[i].g;
        float db = px.b - pal[i].b;
        float da = px.a - pal[i].a;
        float d = ((dr * dr + dg * dg) + db * db) + da * da;
        if (d < paletteEpsilon) return static_cast<int64_t>(i);
        if (d < dmin) {
            best = static_cast<int64_t>(i);
            dmin = d;
        }
    }
    return best;
}

}  // namespace walltint
