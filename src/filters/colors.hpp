#pragma once

// The colour filters: colorchanFilter applies a function of one value to red, green and
// blue, colorFilter a function of a whole pixel. Colorize, Contrast and Gamma build the
// three the tint uses, from the rules of rule_colorize.hpp and rule_curves.hpp. All arithmetic
// is in float, on straight colours; values a function pushes outside 0 to 1 are clamped
// only when stored. Each draw goes the path the ladder (ladder.hpp) chooses.
//
// Both filters are templates over their function, so that a filter's rule is inlined into
// the draw loops instead of being called through a pointer per value.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "filters/filter.hpp"
#include "filters/ladder.hpp"
#include "filters/pixels.hpp"
#include "filters/rule_curves.hpp"
#include "filters/rule_lut.hpp"
#include "filters/utils.hpp"

namespace walltint {

// colorchanFilter applies fn to red, green and blue, never to alpha. When lut is set and a
// table pays for the source, fn is sampled into a float table once per draw and read from it
// instead, on whichever path the draw takes; the table gives the same floats as fn at the
// sample values, and the nearest sample's elsewhere.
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

// colorFilter stores fn of every pixel, alpha included as fn returns it.
template <class Fn>
class colorFilter final : public Filter {
public:
    explicit colorFilter(Fn f) : fn(std::move(f)) {}

    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }

    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        pixelGetter pixGetter = newPixelGetter(src);
        pixelSetter pixSetter = newPixelSetter(dst);
        drawMap(pixGetter, pixSetter, options, fn);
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
