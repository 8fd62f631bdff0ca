#pragma once

// FilterChain draws a source through an ordered list of filters into a destination.

#include <memory>
#include <vector>

#include "filters/filter.hpp"
#include "platform/raster.hpp"

namespace walltint {

// FilterChain holds its filters in drawing order and the options every filter draws with.
struct FilterChain {
    std::vector<std::shared_ptr<const Filter>> Filters;
    walltint::Options Options;

    // Bounds is srcBounds passed through every filter's Bounds in order: the rectangle a
    // destination needs for the whole result.
    Rect Bounds(Rect srcBounds) const;

    // Draw renders src through every filter into dst, one filter after the other; the images
    // between two filters are StraightRGBA64Image temporaries, each released as soon as the
    // next filter has drawn from it. An empty chain copies src into dst.
    void Draw(DrawableImage& dst, const Image& src) const;
};

// New makes a chain of filters, in the given order, drawing with defaultOptions.
FilterChain New(std::vector<std::shared_ptr<const Filter>> filters);

}  // namespace walltint
