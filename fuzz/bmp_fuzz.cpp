// Feeds arbitrary bytes to the BMP decoder behind loadImage, and uses what it decodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/bmp.hpp"
#include "decoded_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    walltint::fuzzDecoder(walltint::decodeBmp, {reinterpret_cast<const char*>(data), size});
    return 0;
}
