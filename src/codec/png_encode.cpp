/*
 * Turns an RGBA raster into a PNG stream: filterRows picks the colour type and lays out the
 * filtered rows, zlibCompress packs them in one call, and writeStream frames the result as chunks.
 * The zlib data is complete in memory before the first byte goes out, so a failed compression
 * leaves the sink untouched.
 */
#include "codec/png_encode.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/png_filter.hpp"

namespace walltint {
namespace {

constexpr std::size_t idatSize = 32768;
constexpr int compressionLevel = 6;

// Compressed is a zlib stream in the first size bytes of a block of the compressor's bound.
struct Compressed {
    Bytes bytes;
    std::size_t size = 0;
};

Result<Compressed> zlibCompress(std::span<const uint8_t> data) {
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor(
        libdeflate_alloc_compressor(compressionLevel));
    // Running out of memory leaves as an exception, while a failed compression comes back as a
    // Failure.
    if (!compressor) throw std::bad_alloc();
    // The bound is the worst case for this much input, so the output fits; libdeflate would return
    // 0 if it did not.
    std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), data.size());
    Compressed out{Bytes(bound), 0};
    out.size = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(),
                                        out.bytes.data(), bound);
    if (out.size == 0) return fail("png: compression failed");
    return out;
}

// Most significant byte first: 32768 is stored as 00 00 80 00.
void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// ChunkWriter sends each chunk to the sink in one piece: length, type, data and the CRC
// of type and data.
class ChunkWriter {
public:
    // The 12 bytes are the length, type and CRC, four each, so a full IDAT chunk fits without
    // reallocating.
    explicit ChunkWriter(const ByteSink& out) : out_(out) { buffer_.reserve(12 + idatSize); }

    // The type must have four characters, since the data goes to offset 8 regardless. The sink is
    // handed buffer_ itself, which the next write overwrites, so a sink that needs the bytes later
    // must copy them.
    Result<void> write(std::string_view type, std::span<const uint8_t> data) {
        buffer_.resize(12 + data.size());
        // The length counts the data alone: IEND stores 0 yet takes 12 bytes.
        putBigEndian32(buffer_.data(), static_cast<uint32_t>(data.size()));
        std::copy(type.begin(), type.end(), buffer_.begin() + 4);
        std::copy(data.begin(), data.end(), buffer_.begin() + 8);
        uint32_t crc = libdeflate_crc32(0, buffer_.data() + 4, 4 + data.size());
        putBigEndian32(buffer_.data() + 8 + data.size(), crc);
        return out_(buffer_);
    }

private:
    // Held by reference, so the sink must outlive the writer.
    const ByteSink& out_;
    std::vector<uint8_t> buffer_;
};

Result<void> writeStream(const ByteSink& out, int64_t width, int64_t height, PngColorType colorType,
                         const Compressed& idat) {
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (auto r = out(signature); !r) return r;

    ChunkWriter chunks(out);
    uint8_t header[13] = {};
    putBigEndian32(header, static_cast<uint32_t>(width));
    putBigEndian32(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bit depth; compression, filter and interlace methods stay 0
    header[9] = static_cast<uint8_t>(colorType);
    if (auto r = chunks.write("IHDR", header); !r) return r;

    // For example, 70000 bytes go out as chunks of 32768, 32768 and 4464.
    for (std::size_t at = 0; at < idat.size; at += idatSize) {
        std::span<const uint8_t> piece(idat.bytes.data() + at, std::min(idatSize, idat.size - at));
        if (auto r = chunks.write("IDAT", piece); !r) return r;
    }
    return chunks.write("IEND", {});
}

}  // namespace

Result<void> encodePng(const RGBAImage& img, const ByteSink& out, Bytes spare) {
    const int64_t width = img.rect.dx(), height = img.rect.dy();
    constexpr int64_t limit = int64_t{1} << 32;
    if (width <= 0 || height <= 0 || width >= limit || height >= limit)
        return fail("png: invalid format: invalid image size: " + std::to_string(width) + "x" +
                    std::to_string(height));

    // Declared outside the block because both must outlive the rows; idat owns its bytes and does
    // not point into them.
    Result<Compressed> idat;
    PngColorType colorType;
    {
        FilteredRows rows =
            filterRows(img, std::move(spare));  // dropped before writing: it is the largest buffer
        colorType = rows.colorType;
        idat = zlibCompress({rows.bytes.data(), rows.bytes.size()});
    }
    if (!idat) return passOn(idat);
    return writeStream(out, width, height, colorType, *idat);
}

}  // namespace walltint
