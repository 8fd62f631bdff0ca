#pragma once

// The colour filters: colorchanFilter applies a function of one value to red, green and
// blue, colorFilter a function of a whole pixel. Colorize, Contrast and Gamma build the
// three the tint uses; the HSL conversions behind Colorize are in hsl.hpp. All arithmetic
// is in float, on straight colours; values a function pushes outside 0 to 1 are clamped
// only when stored.
//
// Both filters are templates over their function, so that a filter's rule is inlined into
// the shared draw loop instead of being called through a pointer per value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "filters/channel_draw.hpp"
#include "filters/draw.hpp"
#include "filters/filter.hpp"
#include "filters/lanes_draw.hpp"
#include "filters/pixels.hpp"
#include "filters/utils.hpp"

namespace walltint {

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

// colorchanFilter applies fn to red, green and blue, never to alpha. When lut is set and a
// table pays for the source, fn is sampled into a table once per draw and read from it
// instead; the table is the fast twin of calling fn, and gives the same floats at the
// sample values.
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
        if (lut && tablePays(srcb, lutSize)) {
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

// colorFilter stores fn of every pixel, alpha included as fn returns it; a fn with lanes
// draws eight pixels at a time where drawLanes serves.
template <class Fn>
class colorFilter final : public Filter {
public:
    explicit colorFilter(Fn f) : fn(std::move(f)) {}

    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }

    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        pixelGetter pixGetter = newPixelGetter(src);
        pixelSetter pixSetter = newPixelSetter(dst);
        if (!drawLanes(pixGetter, pixSetter, options, fn))
            drawPixels(pixGetter, pixSetter, options, fn);
    }

private:
    Fn fn;
};

// contrastCurve is the curve of Contrast for p from 0 to 2: the values move away from one
// half by the factor p when flattening (p up to 1) and 1 / (2 - p) when steepening, and at
// p = 2 the curve is a step at one half. It is worked out for eight values at a time where
// there are lanes.
class contrastCurve {
public:
    explicit contrastCurve(float p) : step(p >= 2), slope(p <= 1 ? p : p < 2 ? 1 / (2 - p) : 0) {}

    float operator()(float x) const {
        if (!step) return 0.5f + (x - 0.5f) * slope;
        return x < 0.5f ? 0.0f : 1.0f;
    }
#if WALLTINT_LANES
    WALLTINT_LANES_TARGET __m256 operator()(__m256 x) const {
        const __m256 half = _mm256_set1_ps(0.5f);
        if (!step)
            return _mm256_add_ps(half,
                                 _mm256_mul_ps(_mm256_sub_ps(x, half), _mm256_set1_ps(slope)));
        return lanes::select(_mm256_cmp_ps(x, half, _CMP_LT_OQ), _mm256_setzero_ps(),
                             _mm256_set1_ps(1));
    }
#endif

private:
    bool step;
    float slope;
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
