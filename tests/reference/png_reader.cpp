/*
 * Splits a PNG into its chunks by hand and, by a separate route, has libspng decode the whole
 * picture to 8-bit RGBA. The list from readChunks feeds inflatedRows, which takes the size from
 * the leading IHDR and runs the joined IDAT data through zlib. Failure shows in the returned
 * value: an empty list, a zeroed header, or an error text beside an empty picture.
 */
#include "reference/png_reader.hpp"

#include <spng.h>
#include <zlib.h>

#include <cstring>

#include "support/in_memory.hpp"

namespace walltint {
namespace {

// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would reach
// the sign bit.
uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::vector<PngChunk> readChunks(std::span<const uint8_t> file) {
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return {};
    std::vector<PngChunk> chunks;
    for (std::size_t at = 8; at < file.size();) {
        // A chunk's framing takes 12 bytes: length, type and CRC at 4 each. Checking this first
        // keeps the subtraction in the next test from wrapping.
        if (file.size() - at < 12) return {};
        uint32_t length = bigEndian32(&file[at]);
        if (file.size() - at - 12 < length) return {};
        const uint8_t* type = &file[at + 4];
        PngChunk chunk;
        chunk.type.assign(type, type + 4);
        chunk.data.assign(type + 4, type + 4 + length);
        // The CRC covers type and data but not the length; a mismatch is recorded and does not
        // stop the reading.
        uLong crc = crc32(0, type, 4 + length);
        chunk.crcMatches = crc == bigEndian32(type + 4 + length);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

PngHeader readHeader(const PngChunk& ihdr) {
    if (ihdr.data.size() != 13) return {};
    const uint8_t* p = ihdr.data.data();
    return {bigEndian32(p), bigEndian32(p + 4), p[8], p[9], p[10], p[11], p[12]};
}

std::vector<uint8_t> inflatedRows(const std::vector<PngChunk>& chunks) {
    if (chunks.empty() || chunks[0].type != "IHDR") return {};
    PngHeader header = readHeader(chunks[0]);
    // Counts on 8-bit samples.
    std::size_t bpp = header.colorType == 6 ? 4 : 3;
    std::vector<uint8_t> stream;
    for (const PngChunk& chunk : chunks)
        if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    // A picture 2 wide and 3 high in RGB needs 3 × (1 + 2 × 3) = 21 bytes, so 22 are allocated.
    std::vector<uint8_t> rows(std::size_t{header.height} * (1 + header.width * bpp) + 1);
    uLongf size = rows.size();
    if (uncompress(rows.data(), &size, stream.data(), stream.size()) != Z_OK ||
        size != rows.size() - 1)
        return {};
    rows.pop_back();  // the spare byte shows a stream longer than the header allows
    return rows;
}

DecodedPng decodePngIndependently(std::span<const uint8_t> file) {
    DecodedPng out;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_ihdr ihdr{};
    std::size_t size = 0;
    int error = spng_set_png_buffer(ctx, file.data(), file.size());
    if (!error) error = spng_get_ihdr(ctx, &ihdr);
    if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    if (!error) {
        out.rgba.resize(size);
        error = spng_decode_image(ctx, out.rgba.data(), size, SPNG_FMT_RGBA8, 0);
    }
    spng_ctx_free(ctx);
    if (error) {
        out.rgba.clear();
        out.error = spng_strerror(error);
        return out;
    }
    out.width = ihdr.width;
    out.height = ihdr.height;
    return out;
}

DecodedPng decodePngFileIndependently(const std::string& path) {
    auto content = readFile(path);
    if (!content) {
        DecodedPng out;
        out.error = "unreadable: " + content.error().text;
        return out;
    }
    return decodePngIndependently(
        {reinterpret_cast<const uint8_t*>(content->data()), content->size()});
}

}  // namespace walltint
