#pragma once

// FilterChain draws a source through an ordered list of filters into a destination.

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/filter.hpp"
#include "raster/raster.hpp"

namespace walltint {

// Drawn is a new image and a block of memory that no one reads any more.
struct Drawn {
    std::unique_ptr<RGBAImage> image;
    Bytes spare;
};

// FilterChain holds its filters in drawing order and the options every filter draws with.
struct FilterChain {
    std::vector<std::shared_ptr<const Filter>> Filters;
    walltint::Options Options;

    // Bounds is srcBounds passed through every filter's Bounds in order: the rectangle a
    // destination needs for the whole result.
    Rect Bounds(Rect srcBounds) const;

    // Draw renders src through every filter into dst, one filter after the other. The image
    // between two filters is a StraightRGBA64Image temporary; a filter that keeps the bounds
    // draws in place into the temporary it reads, so a chain holds one temporary at a time,
    // released once the last filter has drawn from it. An empty chain copies src into dst.
    void Draw(DrawableImage& dst, const Image& src) const;

    // drawNew draws src through every filter, as Draw does, into a new RGBAImage with the
    // chain's Bounds of src's bounds. The chain lets go of src once the first filter has read
    // it, so a caller that hands over the only reference has the source freed before the
    // second filter draws. Beside the image it returns the memory of the last temporary
    // (none for fewer than two filters), whose pages a buffer filled next can take over
    // instead of faulting in fresh ones (Bytes::reuse).
    Drawn drawNew(std::shared_ptr<const Image> src) const;

private:
    // drawThrough runs the filters from src into makeDst(), which it asks for just before the
    // last filter draws, and returns the memory of the last temporary.
    template <class MakeDst>
    Bytes drawThrough(std::shared_ptr<const Image> src, MakeDst&& makeDst) const;
};

// heldTemporaries is the most temporaries a chain holds at once: every filter after the first
// draws in place.
inline constexpr int64_t heldTemporaries = 1;

// borrowed is a reference to img that owns nothing, for a draw that must leave img alone.
inline std::shared_ptr<const Image> borrowed(const Image& img) {
    return std::shared_ptr<const Image>(std::shared_ptr<void>(), &img);
}

// New makes a chain of filters, in the given order, drawing with defaultOptions.
FilterChain New(std::vector<std::shared_ptr<const Filter>> filters);

}  // namespace walltint
