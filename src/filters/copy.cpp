/*
 * Copying is the general draw loop with an identity map; the pixel getter and setter do the
 * conversion.
 */
#include "filters/copy.hpp"

#include "filters/kernel_general.hpp"
#include "filters/pixels.hpp"

namespace walltint {

void copyimage(DrawableImage& dst, const Image& src, const Options* options) {
    drawPixels(newPixelGetter(src), newPixelSetter(dst), options, [](pixel px) { return px; });
}

std::shared_ptr<const Filter> copyimageFilter::instance() {
    // Built once, on the first call, even when threads race here.
    static const std::shared_ptr<const Filter> shared = std::make_shared<const copyimageFilter>();
    return shared;
}

}  // namespace walltint
