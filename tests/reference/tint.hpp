#pragma once

// A deliberately plain tint, written out pixel by pixel from the colour rules and sharing no
// code with the filter engine: its own pixel reading and writing, HSL conversion, curves and
// gamma table. The tests hold processImage's bytes against it.

#include <memory>

#include "config.hpp"
#include "raster/raster.hpp"

namespace walltint::reference {

// draw tints img into dst, a StraightRGBA64Image or an RGBAImage, img's Min corner onto dst's.
// The passes between run on the calling thread and write 16-bit straight temporaries,
// as the chain does, and the gamma pass reads a table exactly when the engine's rule asks for
// one.
void draw(DrawableImage& dst, const Image& img, const ImageFilters& filters);

// nearestFloat narrows v to the nearest float; beyond the float range that is infinity.
float nearestFloat(double v);

// tint is what processImage makes of img: draw into a new RGBAImage at the origin.
std::unique_ptr<RGBAImage> tint(const Image& img, const ImageFilters& filters);

}  // namespace walltint::reference
