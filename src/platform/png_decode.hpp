#pragma once

#include <memory>
#include <string_view>

#include "platform/failure.hpp"
#include "platform/raster.hpp"

namespace walltint {

// decodePng decodes a whole PNG file into the raster kind its colour type and depth give.
Result<std::unique_ptr<Image>> decodePng(std::string_view data);

}  // namespace walltint
