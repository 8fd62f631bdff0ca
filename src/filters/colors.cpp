/*
 * Settings are clamped and scaled once here, so the returned filters carry ready constants; at
 * zero strength Colorize and Contrast return the shared copy instead.
 */
#include "filters/colors.hpp"

#include "filters/copy.hpp"
#include "filters/rule_colorize.hpp"
#include "filters/rule_hsl.hpp"
#include "filters/utils.hpp"

namespace walltint {

std::shared_ptr<const Filter> Colorize(float hue, float saturation, float percentage) {
    float h = normalizeHue(hue / 360);
    float s = minf32(maxf32(saturation, 0), 100) / 100;
    float p = minf32(maxf32(percentage, 0), 100) / 100;
    // Tested after clamping, so a percentage of -20 copies too.
    if (p == 0) return copyimageFilter::instance();
    // The grey of saturation 0 gets a filter of its own, so that no pixel branches on it.
    if (s == 0)
        return std::make_shared<const colorFilter<ColorizeMap<GreyRule>>>(
            ColorizeMap<GreyRule>{{.p = p}});
    using Saturated = ColorizeMap<ColorizeRule>;
    return std::make_shared<const colorFilter<Saturated>>(
        Saturated{{.hues = channelHues(h), .s = s, .p = p}});
}

std::shared_ptr<const Filter> Contrast(float percentage) {
    if (percentage == 0) return copyimageFilter::instance();
    // Maps -100 to 100 onto 0 to 2: 50 gives 1.5, and 250 is held at 2.
    float p = 1 + minf32(maxf32(percentage, -100), 100) / 100;
    return std::make_shared<const colorchanFilter<ContrastCurve>>(ContrastCurve(p), false);
}

std::shared_ptr<const Filter> Gamma(float gamma) {
    // The floor keeps the divisor positive: gamma 0 gives about 100000, gamma 2 gives 0.5.
    float e = 1 / maxf32(gamma, 0.00001f);
    return std::make_shared<const colorchanFilter<GammaCurve>>(GammaCurve{e}, true);
}

}  // namespace walltint
