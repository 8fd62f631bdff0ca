#pragma once

#include <memory>
#include <string_view>

#include "platform/failure.hpp"
#include "platform/raster.hpp"

namespace walltint {

// decodeJpeg decodes a whole JPEG file: GrayImage, RGBAImage, YCbCrImage or CMYKImage.
Result<std::unique_ptr<Image>> decodeJpeg(std::string_view data);

}  // namespace walltint
