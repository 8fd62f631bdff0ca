// Feeds arbitrary bytes to the PNG decoder behind loadImage, and uses what it decodes.
// Every complete chunk gets its checksum recomputed first: the decoder rejects a chunk
// whose checksum is wrong, which would stop nearly every mutation at the first chunk it
// touched. The tests cover checksum errors themselves.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/png_decode.hpp"
#include "decoded_image.hpp"

namespace {

uint32_t bigEndian32(const char* p) {
    auto b = [p](int i) { return uint32_t{static_cast<uint8_t>(p[i])}; };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

void fixChecksums(std::string& file) {
    for (std::size_t at = 8; file.size() >= at + 12;) {
        uint32_t length = bigEndian32(&file[at]);
        if (file.size() - at - 12 < length) return;
        auto* type = reinterpret_cast<const Bytef*>(&file[at + 4]);
        uint32_t crc = static_cast<uint32_t>(crc32(0, type, 4 + length));
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
        at += 12 + std::size_t{length};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    fixChecksums(file);
    walltint::fuzzDecoder(walltint::decodePng, file);
    return 0;
}
