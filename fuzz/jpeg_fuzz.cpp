// Feeds arbitrary bytes to the JPEG decoder behind loadImage, and uses what it decodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decoded_image.hpp"
#include "platform/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto image = walltint::decodeJpeg(std::string_view(reinterpret_cast<const char*>(data), size));
    if (image) walltint::useDecoded(**image);
    return 0;
}
