#pragma once

// Reads PNG files back for the encoder's tests, with code that shares nothing with it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace walltint {

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crcMatches = false;
};

// readChunks splits a PNG file after its signature into chunks; an empty list if the
// signature or a chunk's framing is wrong.
std::vector<PngChunk> readChunks(std::span<const uint8_t> file);

// PngHeader is the content of an IHDR chunk.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0, colorType = 0, compression = 0, filter = 0, interlace = 0;
};
PngHeader readHeader(const PngChunk& ihdr);

// inflatedRows is the concatenated IDAT data of a file inflated: each row's filter-type
// byte and filtered bytes. Empty when the stream is not a complete zlib stream of the size
// the header gives.
std::vector<uint8_t> inflatedRows(const std::vector<PngChunk>& chunks);

// DecodedPng is a picture as an independent decoder reads it: straight 8-bit RGBA.
struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    std::string error;  // the decoder's complaint, empty on success
};
DecodedPng decodePngIndependently(std::span<const uint8_t> file);

// decodePngFileIndependently decodes the file at path; a file that cannot be read gives
// the error "unreadable: " and the reason.
DecodedPng decodePngFileIndependently(const std::string& path);

}  // namespace walltint
