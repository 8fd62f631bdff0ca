// Scaffolding until the encoder and the filter engine land.
#include "image.hpp"

namespace walltint {

std::unique_ptr<RGBAImage> processImage(const Image& img, Config) {
    return std::make_unique<RGBAImage>(img.bounds());
}
Result<void> saveImage(const std::string&, const RGBAImage&) { return fail("not built yet"); }

}  // namespace walltint
