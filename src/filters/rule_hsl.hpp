#pragma once

// HSL colours for Colorize: the plain conversions between RGB and hue, saturation and
// lightness, and the branch-free twins of the way back that Colorize runs on every pixel.
// Each fast form names the plain one it is the twin of; the tests hold them to the same
// floats.

#include <cmath>

#include "filters/lanes.hpp"
#include "filters/utils.hpp"

namespace walltint {

// HSL is a colour as hue (a fraction of a full turn), saturation and lightness.
struct HSL {
    float h = 0;
    float s = 0;
    float l = 0;
};

// RGB is a colour as straight red, green and blue.
struct RGB {
    float r = 0;
    float g = 0;
    float b = 0;
};

// The float constants nearest 1/3, 1/6 and 2/3 that split the hue circle.
inline constexpr float oneThird = 1.0f / 3.0f;
inline constexpr float oneSixth = 1.0f / 6.0f;
inline constexpr float twoThirds = 2.0f / 3.0f;

// lightness is the L of HSL: halfway between the largest and the smallest channel.
inline float lightness(float r, float g, float b) {
    float max = maxf32(r, maxf32(g, b));
    float min = minf32(r, minf32(g, b));
    return (max + min) / 2;
}

// convertRGBToHSL gives hue, saturation and lightness; a grey has hue and saturation 0.
// Colorize replaces hue and saturation, so its fast path keeps only `lightness`, the L this
// computes.
inline HSL convertRGBToHSL(float r, float g, float b) {
    float max = maxf32(r, maxf32(g, b));
    float min = minf32(r, minf32(g, b));
    float l = lightness(r, g, b);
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

// wrapHue brings a hue position that lies at most one turn outside [0, 1] back into it.
inline float wrapHue(float t) {
    if (t < 0) t = t + 1;
    if (t > 1) t = t - 1;
    return t;
}

// hueToChannel is one channel of an HSL colour at hue position t, wrapped once into 0 to 1:
// p and q are the channel's low and high values. HueCurvePiece is its fast twin.
inline float hueToChannel(float p, float q, float t) {
    t = wrapHue(t);
    if (t < oneSixth) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < twoThirds) return p + (q - p) * (twoThirds - t) * 6;
    return p;
}

// convertHSLToRGB is the inverse of convertRGBToHSL; saturation 0 is the grey of l. Its fast
// twin, which Colorize runs on every pixel, is saturatedHSLToRGB of channelHues.
inline RGB convertHSLToRGB(float h, float s, float l) {
    if (s == 0) return {l, l, l};
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    return {hueToChannel(p, q, h + oneThird), hueToChannel(p, q, h),
            hueToChannel(p, q, h - oneThird)};
}

// HueCurvePiece is hueToChannel at a fixed, wrapped hue position t, as a function of p and q. The
// piece of the curve that t lies on is decided once: the rising p + (q - p) * 6 * t, the flat
// top q, the falling p + (q - p) * (2/3 - t) * 6, or the flat bottom p. A pixel then pays for
// a select instead of a branch, so that its loop vectorises; each piece keeps its order of
// operations, so that both give the same floats.
struct HueCurvePiece {
    // On a slope the value is p + ((q - p) * firstFactor) * secondFactor: 6 and t on the
    // rising piece, 2/3 - t and 6 on the falling one, multiplied in that order.
    float firstFactor = 0;
    float secondFactor = 0;
    bool onSlope = false;
    bool onTop = false;  // off the slopes: q on the top, p on the bottom

    float operator()(float p, float q) const {
        float slope = p + ((q - p) * firstFactor) * secondFactor;
        float flat = selectf32(onTop, q, p);
        return selectf32(onSlope, slope, flat);
    }
};

// hueCurvePieceAt is the piece of the channel curve that the wrapped hue position t lies on.
inline HueCurvePiece hueCurvePieceAt(float t) {
    if (t < oneSixth) return {.firstFactor = 6, .secondFactor = t, .onSlope = true};
    if (t < 0.5f) return {.onTop = true};
    if (t < twoThirds) return {.firstFactor = twoThirds - t, .secondFactor = 6, .onSlope = true};
    return {};
}

// ChannelHues are the channel curves of red, green and blue for one hue. A filter of a fixed
// hue finds them once instead of once per pixel.
struct ChannelHues {
    HueCurvePiece r;
    HueCurvePiece g;
    HueCurvePiece b;
};

inline ChannelHues channelHues(float h) {
    return {hueCurvePieceAt(wrapHue(h + oneThird)), hueCurvePieceAt(wrapHue(h)),
            hueCurvePieceAt(wrapHue(h - oneThird))};
}

// saturatedHSLToRGB is the fast twin of convertHSLToRGB for a saturation other than 0: the
// hue's curves are found once, and no pixel branches.
inline RGB saturatedHSLToRGB(const ChannelHues& t, float s, float l) {
    // Both candidates are formed and one is picked by selectf32, not by a branch on the
    // lightness of each pixel.
    float darkQ = l * (1 + s);
    float lightQ = l + s - l * s;
    float q = selectf32(l < 0.5f, darkQ, lightQ);
    float p = 2 * l - q;
    return {t.r(p, q), t.g(p, q), t.b(p, q)};
}

#if WALLTINT_LANES
namespace lanes {

// lightness is the twin of walltint::lightness for eight pixels.
WALLTINT_LANES_TARGET inline __m256 lightness(const Lanes& c) {
    __m256 max = maxf32(c.r, maxf32(c.g, c.b));
    __m256 min = minf32(c.r, minf32(c.g, c.b));
    return _mm256_div_ps(_mm256_add_ps(max, min), _mm256_set1_ps(2));
}

// hueCurveValue is the value of a HueCurvePiece for eight pixels.
WALLTINT_LANES_TARGET inline __m256 hueCurveValue(const HueCurvePiece& t, __m256 p, __m256 q) {
    __m256 slope = _mm256_add_ps(
        p, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(q, p), _mm256_set1_ps(t.firstFactor)),
                         _mm256_set1_ps(t.secondFactor)));
    return t.onSlope ? slope : t.onTop ? q : p;
}

// saturatedHSLToRGB is the twin of walltint::saturatedHSLToRGB for eight pixels.
WALLTINT_LANES_TARGET inline Lanes saturatedHSLToRGB(const ChannelHues& t, float s, __m256 l) {
    __m256 sv = _mm256_set1_ps(s);
    __m256 darkQ = _mm256_mul_ps(l, _mm256_set1_ps(1 + s));
    __m256 lightQ = _mm256_sub_ps(_mm256_add_ps(l, sv), _mm256_mul_ps(l, sv));
    __m256 q = select(_mm256_cmp_ps(l, _mm256_set1_ps(0.5f), _CMP_LT_OQ), darkQ, lightQ);
    __m256 p = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2), l), q);
    return {hueCurveValue(t.r, p, q), hueCurveValue(t.g, p, q), hueCurveValue(t.b, p, q)};
}

}  // namespace lanes
#endif

// normalizeHue wraps a hue, in turns, into [0, 1]; negative hues wrap backwards. It gives 1
// for a hue at most 2^-25 below a whole turn (a Colorize hue of -1e-6 degrees, say), where
// adding 1 to the fraction rounds up. Infinity and NaN give NaN.
inline float normalizeHue(float hue) {
    // Truncating in float keeps a hue beyond the 64-bit integers defined; below that it is
    // the same integer, and the difference is exact.
    float fraction = hue - std::trunc(hue);
    return fraction < 0 ? fraction + 1 : fraction;
}

}  // namespace walltint
