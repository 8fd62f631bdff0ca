#pragma once

// The contract every filter of the engine meets, and the options of a draw.

#include "raster/raster.hpp"

namespace walltint {

// Options steers a draw. Parallelization lets a filter split its rows over worker threads.
struct Options {
    bool Parallelization = true;
};

// defaultOptions draws on all processors. A null options pointer means these.
inline constexpr Options defaultOptions{.Parallelization = true};

// Filter renders a source image into a destination. A filter never changes after it is made,
// so one instance may be shared and drawn any number of times, from any thread.
class Filter {
public:
    virtual ~Filter() = default;

    // Bounds is the rectangle a destination needs to receive the whole result of drawing a
    // source with bounds srcBounds; Draw writes every point of it.
    virtual Rect Bounds(Rect srcBounds) const = 0;

    // Draw renders src into dst; points of the result outside dst are dropped, and pixels of
    // dst the result does not cover keep their values. A null options means defaultOptions.
    // The result at a point depends on the source at that point alone, and a band's worker
    // reads each point before it writes it, so dst may be src itself.
    virtual void Draw(DrawableImage& dst, const Image& src, const Options* options) const = 0;
};

// originBounds is the rectangle of srcBounds' size with a corner at the origin; a negative
// width or height extends it to the left of or above the origin.
inline Rect originBounds(Rect srcBounds) {
    int64_t dx = srcBounds.dx();
    int64_t dy = srcBounds.dy();
    return rect(dx < 0 ? dx : 0, dy < 0 ? dy : 0, dx < 0 ? 0 : dx, dy < 0 ? 0 : dy);
}

}  // namespace walltint
