// Scaffolding until the encoder lands.
#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "image.hpp"

namespace walltint {

std::unique_ptr<RGBAImage> processImage(const Image& img, Config config) {
    // A gamma beyond the float range converts to infinity, which makes the exponent 0.
    FilterChain chain = New({
        Colorize(config.Colorize[0], config.Colorize[1], config.Colorize[2]),
        Contrast(static_cast<float>(config.Contrast)),
        Gamma(static_cast<float>(config.Gamma)),
    });
    auto result = std::make_unique<RGBAImage>(chain.Bounds(img.bounds()));
    chain.Draw(*result, img);
    return result;
}
Result<void> saveImage(const std::string&, const RGBAImage&) {
    return fail("not built yet");
}

}  // namespace walltint
