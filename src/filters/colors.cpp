#include "filters/colors.hpp"

#include <cmath>

#include "filters/utils.hpp"

namespace walltint {
namespace {

constexpr float oneThird = 1.0f / 3.0f;
constexpr float oneSixth = 1.0f / 6.0f;
constexpr float twoThirds = 2.0f / 3.0f;

}  // namespace

HSL convertRGBToHSL(float r, float g, float b) {
    float max = maxf32(r, maxf32(g, b));
    float min = minf32(r, minf32(g, b));
    float l = (max + min) / 2;
    if (max == min) return {0, 0, l};
    float d = max - min;
    float s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
    float h;
    if (max == r) {
        h = (g - b) / d;
        if (g < b) h = h + 6;
    } else if (max == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    return {h / 6, s, l};
}

RGB convertHSLToRGB(float h, float s, float l) {
    if (s == 0) return {l, l, l};
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    return {hueToChannel(p, q, h + oneThird), hueToChannel(p, q, h),
            hueToChannel(p, q, h - oneThird)};
}

float hueToChannel(float p, float q, float t) {
    if (t < 0) t = t + 1;
    if (t > 1) t = t - 1;
    if (t < oneSixth) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < twoThirds) return p + (q - p) * (twoThirds - t) * 6;
    return p;
}

float normalizeHue(float hue) {
    // Truncating in float keeps a hue beyond the 64-bit integers defined; below that it is
    // the same integer, and the difference is exact.
    float fraction = hue - std::trunc(hue);
    return fraction < 0 ? fraction + 1 : fraction;
}

std::shared_ptr<const Filter> Colorize(float hue, float saturation, float percentage) {
    float h = normalizeHue(hue / 360);
    float s = minf32(maxf32(saturation, 0), 100) / 100;
    float p = minf32(maxf32(percentage, 0), 100) / 100;
    if (p == 0) return copyimageFilter::instance();
    auto fn = [h, s, p](pixel px) {
        float l = convertRGBToHSL(px.r, px.g, px.b).l;
        RGB c = convertHSLToRGB(h, s, l);
        return pixel{px.r + (c.r - px.r) * p, px.g + (c.g - px.g) * p, px.b + (c.b - px.b) * p,
                     px.a};
    };
    return std::make_shared<const colorFilter<decltype(fn)>>(fn);
}

std::shared_ptr<const Filter> Contrast(float percentage) {
    if (percentage == 0) return copyimageFilter::instance();
    float p = 1 + minf32(maxf32(percentage, -100), 100) / 100;
    // The slope is fixed with p: p itself when flattening, 1 / (2 - p) when steepening; at
    // p = 2 the curve is a step.
    float slope = p <= 1 ? p : p < 2 ? 1 / (2 - p) : 0;
    auto fn = [p, slope](float x) {
        if (p < 2) return 0.5f + (x - 0.5f) * slope;
        return x < 0.5f ? 0.0f : 1.0f;
    };
    return std::make_shared<const colorchanFilter<decltype(fn)>>(fn, false);
}

std::shared_ptr<const Filter> Gamma(float gamma) {
    float e = 1 / maxf32(gamma, 0.00001f);
    auto fn = [e](float x) { return powf32(x, e); };
    return std::make_shared<const colorchanFilter<decltype(fn)>>(fn, true);
}

}  // namespace walltint
