#pragma once

// A deliberately plain tint, written out pixel by pixel from the colour rules and sharing no
// code with the filter engine: its own pixel reading and writing, HSL conversion, curves and
// gamma, each computed directly. The tests hold processImage's bytes against it.

#include <memory>

#include "config.hpp"
#include "raster/raster.hpp"

namespace walltint::reference {

// draw tints img into dst, a StraightRGBA64Image or an RGBAImage, img's Min corner onto dst's.
// The passes run on the calling thread and write 16-bit straight temporaries between
// them, as the chain does; every function is computed at every value, without tables.
void draw(DrawableImage& dst, const Image& img, const ImageFilters& filters);

// tint is what processImage makes of img: draw into a new RGBAImage at the origin.
std::unique_ptr<RGBAImage> tint(const Image& img, const ImageFilters& filters);

}  // namespace walltint::reference
