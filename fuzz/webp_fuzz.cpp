// Feeds arbitrary bytes to the WebP decoder behind loadImage, and uses what it decodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/webp.hpp"
#include "decoded_image.hpp"
#include "image.hpp"
#include "support/in_memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    auto image = walltint::decodeWebp(walltint::bytesOf(file), walltint::tintMemory());
    if (image) walltint::useDecoded(**image);
    return 0;
}
