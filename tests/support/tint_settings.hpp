#pragma once

// Tint settings for the tests and the fuzz targets, as a configuration file would give them.

#include <cstdint>

#include "config.hpp"

namespace walltint::test {

// tintSettings are the colorize hue, saturation and strength, the contrast and the gamma.
inline ImageFilters tintSettings(float hue, float saturation, float strength, int64_t contrast,
                                 double gamma) {
    ImageFilters f;
    f.Colorize = {hue, saturation, strength};
    f.Contrast = contrast;
    f.Gamma = gamma;
    return f;
}

// configWith is a configuration that tints with filters and sets nothing else.
inline Config configWith(const ImageFilters& filters) {
    Config config;
    static_cast<ImageFilters&>(config) = filters;
    return config;
}

}  // namespace walltint::test
