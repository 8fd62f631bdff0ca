// Scaffolding until the filter engine lands.
#include "image.hpp"

namespace walltint {

std::unique_ptr<RGBAImage> processImage(const Image& img, Config) {
    return std::make_unique<RGBAImage>(img.bounds());
}

}  // namespace walltint
