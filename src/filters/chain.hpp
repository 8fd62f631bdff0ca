#pragma once

// FilterChain draws a source through an ordered list of filters into a destination.

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/filter.hpp"
#include "raster/raster.hpp"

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

    // drawNew draws src through every filter, as Draw does, into a new RGBAImage with the
    // chain's Bounds of src's bounds, and returns it. The chain lets go of src once the
    // first filter has read it, so a caller that hands over the only reference has the
    // source freed before the second filter draws. A filter's result covers its Bounds, so
    // the image takes over the memory of a temporary already read, unzeroed, where there is
    // one: a chain of three holds two temporaries at most, and the last pass faults in no
    // fresh pages.
    std::unique_ptr<RGBAImage> drawNew(std::shared_ptr<const Image> src) const;

private:
    // drawThrough runs the filters from src into makeDst(spare), which it asks for just
    // before the last filter draws, with spare the memory of a temporary already read (or
    // none).
    template <class MakeDst>
    void drawThrough(std::shared_ptr<const Image> src, MakeDst&& makeDst) const;
};

// heldTemporaries is the most temporaries a chain of three filters or more holds at once:
// the input and the output of a middle filter. drawNew's result takes over the memory of a
// temporary already read, so it adds nothing to that peak.
inline constexpr int64_t heldTemporaries = 2;

// borrowed is a reference to img that owns nothing, for a draw that must leave img alone.
inline std::shared_ptr<const Image> borrowed(const Image& img) {
    return std::shared_ptr<const Image>(std::shared_ptr<void>(), &img);
}

// New makes a chain of filters, in the given order, drawing with defaultOptions.
FilterChain New(std::vector<std::shared_ptr<const Filter>> filters);

}  // namespace walltint
