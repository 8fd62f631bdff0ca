#pragma once

#include <memory>
#include <string>

#include "config.hpp"
#include "platform/failure.hpp"
#include "platform/raster.hpp"

namespace walltint {

// loadImage decodes the JPEG or PNG file at filename, known by its leading bytes. Its
// failure text is the whole formatted fatal line ("open failed: ...", "decode failed: ...").
Result<std::unique_ptr<Image>> loadImage(const std::string& filename);

// processImage tints img with the configuration's colorize, contrast and gamma settings.
// It lets go of img once the first pass has read it: handed the only reference, it frees
// the decoded picture before the two 16-bit temporaries are held at once.
std::unique_ptr<RGBAImage> processImage(std::shared_ptr<const Image> img, Config config);
std::unique_ptr<RGBAImage> processImage(const Image& img, Config config);

// saveImage writes img as a PNG file at filename; a failure never leaves a partial file
// there. Its failure text is the whole formatted fatal line ("create failed: ...", ...).
Result<void> saveImage(const std::string& filename, const RGBAImage& img);

}  // namespace walltint
