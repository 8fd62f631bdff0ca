#pragma once

// The rules of Colorize: each pixel takes the filter's hue and saturation at its own
// lightness, blended with its old colour by the strength p; alpha passes. Each rule maps one
// pixel, and eight at a time where there are lanes, with the same floats.

#include "filters/lanes.hpp"
#include "filters/pixel.hpp"
#include "filters/rule_hsl.hpp"

namespace walltint {

// ColorizeRule is the rule of a saturation other than 0: hues are the channel curves of the
// filter's hue, s its saturation.
struct ColorizeRule {
    ChannelHues hues;
    float s = 0;
    float p = 0;

    RGB target(float l) const { return saturatedHSLToRGB(hues, s, l); }
#if WALLTINT_LANES
    WALLTINT_LANES_TARGET Lanes target(__m256 l) const {
        return lanes::saturatedHSLToRGB(hues, s, l);
    }
#endif
};

// GreyRule is the rule of saturation 0: every pixel goes toward the grey of its lightness, so
// no pixel branches on the saturation.
struct GreyRule {
    float p = 0;

    RGB target(float l) const { return {l, l, l}; }
#if WALLTINT_LANES
    WALLTINT_LANES_TARGET Lanes target(__m256 l) const {
        return {l, l, l};
    }
#endif
};

// ColorizeMap maps a pixel by a rule: the rule's colour at the pixel's lightness, blended.
template <class Rule>
struct ColorizeMap {
    Rule rule;

    pixel operator()(pixel px) const {
        RGB c = rule.target(lightness(px.r, px.g, px.b));
        float p = rule.p;
        return pixel{px.r + (c.r - px.r) * p, px.g + (c.g - px.g) * p, px.b + (c.b - px.b) * p,
                     px.a};
    }

#if WALLTINT_LANES
    // The lanes of eight pixels; their alpha passes as it is.
    WALLTINT_LANES_TARGET Lanes operator()(const Lanes& px) const {
        Lanes c = rule.target(lanes::lightness(px));
        __m256 p = _mm256_set1_ps(rule.p);
        return {blend(px.r, c.r, p), blend(px.g, c.g, p), blend(px.b, c.b, p)};
    }

private:
    WALLTINT_LANES_TARGET static __m256 blend(__m256 old, __m256 to, __m256 p) {
        return _mm256_add_ps(old, _mm256_mul_ps(_mm256_sub_ps(to, old), p));
    }
#endif
};

}  // namespace walltint
