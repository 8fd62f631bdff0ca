#pragma once

// A deliberately plain tint, written out pixel by pixel from the colour rules and sharing no
// code with the filter engine: its own pixel reading and writing, HSL conversion, curves and
// gamma table. The tests hold processImage's bytes against it.

#include <memory>

#include "config.hpp"
#include "platform/raster.hpp"

namespace walltint::reference {

// tint draws img through colorize, contrast and gamma, as filters sets them, into a new
// RGBAImage at the origin. Each pass runs on the calling thread and writes a 16-bit straight
// temporary, as the chain does, and the gamma pass reads a table exactly when the engine's
// rule asks for one.
std::unique_ptr<RGBAImage> tint(const Image& img, const ImageFilters& filters);

}  // namespace walltint::reference
