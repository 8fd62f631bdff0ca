#pragma once

// The plain copy between raster kinds, and the filter that draws it.

#include <memory>

#include "filters/filter.hpp"
#include "raster/raster.hpp"

namespace walltint {

// copyimage copies every pixel of src into dst, src's Min corner onto dst's, converting
// between the kinds through float pixels. A null options means defaultOptions.
void copyimage(DrawableImage& dst, const Image& src, const Options* options);

// copyimageFilter draws a plain copy: the filter for settings that change nothing. All
// instances behave alike, so instance() shares one.
class copyimageFilter final : public Filter {
public:
    static std::shared_ptr<const Filter> instance();

    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }
    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        copyimage(dst, src, options);
    }
};

}  // namespace walltint
