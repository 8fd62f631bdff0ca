#pragma once

// The colour filters: colorchanFilter applies a function of one value to red, green and
// blue, colorFilter a function of a whole pixel. Colorize, Contrast and Gamma build the
// three the tint uses. All arithmetic is in float, on straight colours; values a function
// pushes outside 0 to 1 are clamped only when stored.
//
// Both filters are templates over their function, so that a filter's rule is inlined into
// the shared draw loop instead of being called through a pointer per value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "filters/channel_draw.hpp"
#include "filters/draw.hpp"
#include "filters/filter.hpp"
#include "filters/pixels.hpp"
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

// HueSlope is one channel of an HSL colour at a fixed, wrapped hue position t, as a function
// of the channel's low and high values p and q. Which piece of the curve t lies on is decided
// once: the rising piece p + (q - p) * 6 * t, the flat top q, the falling piece
// p + (q - p) * (2/3 - t) * 6, or the flat bottom p. A pixel then pays for a select instead of
// a branch, so that its loop vectorises; each piece keeps its order of operations.
struct HueSlope {
    float a = 0;  // on a slope, the value is p + ((q - p) * a) * b
    float b = 0;
    bool sloped = false;
    bool top = false;  // off the slopes: q on the top, p on the bottom

    float operator()(float p, float q) const {
        float slope = p + ((q - p) * a) * b;
        float flat = selectf32(top, q, p);
        return selectf32(sloped, slope, flat);
    }
};

inline HueSlope hueSlope(float t) {
    if (t < oneSixth) return {.a = 6, .b = t, .sloped = true};
    if (t < 0.5f) return {.top = true};
    if (t < twoThirds) return {.a = twoThirds - t, .b = 6, .sloped = true};
    return {};
}

// channelAtHue is one channel of an HSL colour at the wrapped hue position t: p and q are the
// channel's low and high values.
inline float channelAtHue(float p, float q, float t) {
    return hueSlope(t)(p, q);
}

// hueToChannel is one channel of an HSL colour at hue position t, wrapped once into 0 to 1.
inline float hueToChannel(float p, float q, float t) {
    return channelAtHue(p, q, wrapHue(t));
}

// ChannelHues are the channel curves of red, green and blue for one hue. A filter of a fixed
// hue finds them once instead of once per pixel.
struct ChannelHues {
    HueSlope r;
    HueSlope g;
    HueSlope b;
};

inline ChannelHues channelHues(float h) {
    return {hueSlope(wrapHue(h + oneThird)), hueSlope(wrapHue(h)), hueSlope(wrapHue(h - oneThird))};
}

// saturatedHSLToRGB is convertHSLToRGB for a saturation other than 0, without a branch.
inline RGB saturatedHSLToRGB(const ChannelHues& t, float s, float l) {
    // Both candidates are formed and one is picked by selectf32, not by a branch on the
    // lightness of each pixel.
    float darkQ = l * (1 + s);
    float lightQ = l + s - l * s;
    float q = selectf32(l < 0.5f, darkQ, lightQ);
    float p = 2 * l - q;
    return {t.r(p, q), t.g(p, q), t.b(p, q)};
}

// convertHSLToRGB for the channel curves of a hue; saturation 0 is the grey of l.
inline RGB convertHSLToRGB(const ChannelHues& t, float s, float l) {
    if (s == 0) return {l, l, l};
    return saturatedHSLToRGB(t, s, l);
}

// convertHSLToRGB is the inverse of convertRGBToHSL.
inline RGB convertHSLToRGB(float h, float s, float l) {
    return convertHSLToRGB(channelHues(h), s, l);
}

// normalizeHue wraps a hue, in turns, into [0, 1); negative hues wrap backwards.
inline float normalizeHue(float hue) {
    // Truncating in float keeps a hue beyond the 64-bit integers defined; below that it is
    // the same integer, and the difference is exact.
    float fraction = hue - std::trunc(hue);
    return fraction < 0 ? fraction + 1 : fraction;
}

// lutSizeFor is the lookup-table size for a source of kind it: one entry per sample value of
// the 8-bit kinds, 65536 for the rest.
inline int64_t lutSizeFor(imageType it) {
    switch (it) {
        case itStraightRGBA:
        case itRGBA:
        case itYCbCr:
        case itGray:
            return 256;
        default:
            return 65536;
    }
}

// prepareLut samples fn at lutSize evenly spaced points from 0 to 1. The step is the
// reader's sample scale (1/255 or 1/65535), so entry i is fn of what the reader yields for
// the stored sample i.
template <class Fn>
std::vector<float> prepareLut(int64_t lutSize, const Fn& fn) {
    std::vector<float> lut(static_cast<std::size_t>(lutSize));
    float step = 1.0f / static_cast<float>(lutSize - 1);
    for (int64_t i = 0; i < lutSize; ++i)
        lut[static_cast<std::size_t>(i)] = fn(static_cast<float>(i) * step);
    return lut;
}

// getFromLut is the entry nearest to u, halves rounded up. A value past either end (above 1
// from a premultiplied colour brighter than its alpha, or negative or NaN) takes the entry
// at that end: the index is clamped as a float, where converting it would be undefined, and
// without branches, since colours arrive in no predictable order.
inline float getFromLut(std::span<const float> lut, float u) {
    float last = static_cast<float>(lut.size() - 1);
    float v = minf32(maxf32(u * last + 0.5f, 0), last);
    return lut[static_cast<std::size_t>(v)];
}

// colorchanFilter applies fn to red, green and blue, never to alpha. When lut is set and the
// source has more than twice as many values as the table has entries, fn is sampled into a
// table once per draw and read from it instead.
template <class Fn>
class colorchanFilter final : public Filter {
public:
    colorchanFilter(Fn f, bool useTable) : fn(std::move(f)), lut(useTable) {}

    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }

    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        pixelGetter pixGetter = newPixelGetter(src);
        pixelSetter pixSetter = newPixelSetter(dst);
        Rect srcb = pixGetter.bounds;
        int64_t lutSize = lutSizeFor(pixGetter.it);
        if (lut && !srcb.empty() && srcb.dx() * srcb.dy() * 3 > 2 * lutSize) {
            std::vector<float> table = prepareLut(lutSize, fn);
            drawChannels(pixGetter, pixSetter, options,
                         [&table](float v) { return getFromLut(table, v); });
            return;
        }
        drawChannels(pixGetter, pixSetter, options, fn);
    }

private:
    Fn fn;
    bool lut;
};

// colorFilter stores fn of every pixel, alpha included as fn returns it.
template <class Fn>
class colorFilter final : public Filter {
public:
    explicit colorFilter(Fn f) : fn(std::move(f)) {}

    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }

    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        drawPixels(newPixelGetter(src), newPixelSetter(dst), options, fn);
    }

private:
    Fn fn;
};

// Colorize gives every pixel the hue (in degrees) and saturation (in percent) at its own
// lightness, blended with its old colour by percentage; a strength of 0 is a plain copy.
std::shared_ptr<const Filter> Colorize(float hue, float saturation, float percentage);

// Contrast steepens (positive percentage) or flattens (negative) the values around one half,
// from a hard threshold at 100 to a flat grey at -100; 0 is a plain copy.
std::shared_ptr<const Filter> Contrast(float percentage);

// Gamma raises every value to the power 1 / gamma; a gamma at or below 0.00001 acts as
// 0.00001.
std::shared_ptr<const Filter> Gamma(float gamma);

}  // namespace walltint
