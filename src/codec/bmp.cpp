#include "codec/bmp.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/bounded_input.hpp"
#include "codec/little_endian.hpp"
#include "raster/raster_alloc.hpp"

namespace walltint {
namespace {

// The compression methods of the info header; the others (JPEG and PNG inside a BMP, and
// the printers' own) are refused.
enum Compression : uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitFields = 3, alphaBitFields = 6 };

constexpr std::size_t fileHeaderSize = 14;

// The info header sizes of OS/2: version 1's core header of 16-bit sizes and 3-byte palette
// entries, and version 2's, whose first 40 bytes are laid out as Windows' info header.
constexpr uint32_t os2CoreSize = 12;
constexpr uint32_t os2InfoSize = 64;

std::string hex(uint32_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
    return out;
}

// widened is an n-bit sample as 8 bits, its bits repeated from the top down: 5 bits abcde
// give abcdeabc, so that 0 stays 0 and the largest value becomes 255.
uint8_t widened(uint32_t v, int bits) {
    uint32_t out = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) out = out << bits | v;
    return static_cast<uint8_t>(out >> (filled - 8));
}

// Field is one channel's bits in a pixel and the 8-bit sample each of its values gives.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    std::array<uint8_t, 256> samples{};

    explicit Field(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        int bits = std::popcount(m);
        for (uint32_t v = 0; v < (1u << bits) && v < samples.size(); ++v)
            samples[v] = widened(v, bits);
    }
    uint8_t of(uint32_t pixel) const { return samples[(pixel & mask) >> shift]; }
};

// Header is what the file and info headers say about the picture.
struct Header {
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // rows, whichever way they are stored
    bool topDown = false;
    int bitsPerPixel = 0;
    uint32_t compression = rgb;
    uint32_t dataSize = 0;
    uint32_t colorsUsed = 0;
    std::size_t paletteEntryBytes = 4;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
    bool alpha = false;
    uint64_t headersEnd = 0;  // where the headers and the bit fields after them end
};

Result<void> checkLayout(const Header& h) {
    if (h.width <= 0 || h.height <= 0)
        return fail("bmp: invalid size " + std::to_string(h.width) + "x" +
                    std::to_string(h.height));
    switch (h.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return fail("bmp: unsupported depth of " + std::to_string(h.bitsPerPixel) + " bits");
    }
    bool fits = false;
    switch (h.compression) {
        case rgb:
            fits = true;
            break;
        case rle8:
            fits = h.bitsPerPixel == 8;
            break;
        case rle4:
            fits = h.bitsPerPixel == 4;
            break;
        case bitFields:
        case alphaBitFields:
            fits = h.bitsPerPixel == 16 || h.bitsPerPixel == 32;
            break;
        default:
            return fail("bmp: unsupported compression " + std::to_string(h.compression));
    }
    if (!fits) {
        return fail("bmp: compression " + std::to_string(h.compression) + " with " +
                    std::to_string(h.bitsPerPixel) + " bits per pixel");
    }
    bool runs = h.compression == rle8 || h.compression == rle4;
    if (runs && h.topDown) return fail("bmp: run-length encoded rows stored top down");
    return {};
}

// checkFields refuses bit fields that no pixel word could hold as separate 8-bit samples.
Result<void> checkFields(const Header& h) {
    uint32_t seen = 0;
    uint32_t word = h.bitsPerPixel == 32 ? 0xffffffff : (1u << h.bitsPerPixel) - 1;
    for (int i = 0; i < (h.alpha ? 4 : 3); ++i) {
        uint32_t m = h.masks[static_cast<std::size_t>(i)];
        if (m == 0) return fail("bmp: empty colour bit field");
        if ((m & ~word) != 0) return fail("bmp: bit field " + hex(m) + " past the pixel's bits");
        if ((m & seen) != 0) return fail("bmp: bit fields overlap");
        if (!std::has_single_bit((m >> std::countr_zero(m)) + 1))
            return fail("bmp: bit field " + hex(m) + " is not contiguous");
        if (std::popcount(m) > 8) return fail("bmp: bit field " + hex(m) + " wider than 8 bits");
        seen |= m;
    }
    return {};
}

// readHeaders reads the file header, the info header and the bit fields after it.
Result<Header> readHeaders(BoundedInput& in) {
    std::array<unsigned char, fileHeaderSize + 4> start{};
    in.exact(start);
    if (in.failed()) return in.failure();
    if (start[0] != 'B' || start[1] != 'M') return fail("bmp: not a BMP file");
    Header h;
    h.headersEnd = start.size();
    h.dataOffset = le32(&start[10]);
    h.infoSize = le32(&start[14]);
    switch (h.infoSize) {
        case os2CoreSize:
        case os2InfoSize:
        case 40:   // BITMAPINFOHEADER
        case 52:   // with the colour bit fields
        case 56:   // with the alpha bit field too
        case 108:  // BITMAPV4HEADER
        case 124:  // BITMAPV5HEADER
            break;
        default:
            return fail("bmp: unsupported header size " + std::to_string(h.infoSize));
    }
    std::array<unsigned char, 124> info{};
    in.exact({info.data() + 4, h.infoSize - 4});
    if (in.failed()) return in.failure();
    h.headersEnd += h.infoSize - 4;
    uint32_t planes = 0;
    if (h.infoSize == os2CoreSize) {
        // Unsigned sizes, so always bottom up, no compression and a palette of every index.
        h.width = le16(&info[4]);
        h.height = le16(&info[6]);
        planes = le16(&info[8]);
        h.bitsPerPixel = static_cast<int>(le16(&info[10]));
        h.paletteEntryBytes = 3;
    } else {
        h.width = static_cast<int32_t>(le32(&info[4]));
        auto height = static_cast<int32_t>(le32(&info[8]));
        h.topDown = height < 0;
        h.height = h.topDown ? -int64_t{height} : int64_t{height};
        planes = le16(&info[12]);
        h.bitsPerPixel = static_cast<int>(le16(&info[14]));
        h.compression = le32(&info[16]);
        h.dataSize = le32(&info[20]);
        h.colorsUsed = le32(&info[32]);
    }
    if (planes != 1) return fail("bmp: " + std::to_string(planes) + " planes");
    // OS/2's own compressions share their numbers with bit fields and JPEG: 3 is its
    // one-dimensional Huffman code, 4 its RLE24.
    if (h.infoSize == os2InfoSize && h.compression != rgb && h.compression != rle8 &&
        h.compression != rle4)
        return fail("bmp: unsupported compression " + std::to_string(h.compression));
    if (auto ok = checkLayout(h); !ok) return passOn(ok);

    if (h.compression == bitFields || h.compression == alphaBitFields) {
        // The masks the info header is too short to hold follow it.
        std::size_t wanted = h.compression == alphaBitFields ? 4 : 3;
        std::size_t held = std::min<std::size_t>((h.infoSize - 40) / 4, 4);
        std::array<unsigned char, 16> more{};
        if (wanted > held) {
            in.exact({more.data(), (wanted - held) * 4});
            if (in.failed()) return in.failure();
            h.headersEnd += (wanted - held) * 4;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            if (i < held)
                h.masks[i] = le32(&info[40 + 4 * i]);
            else if (i < wanted)
                h.masks[i] = le32(&more[4 * (i - held)]);
        }
        // Bit fields are the only way a header names an alpha channel: the fourth byte of
        // a plain 32-bit pixel is padding, whatever it holds.
        h.alpha = h.masks[3] != 0;
        if (auto ok = checkFields(h); !ok) return passOn(ok);
    } else if (h.bitsPerPixel == 16) {
        h.masks = {0x7c00, 0x03e0, 0x001f, 0};
    } else if (h.bitsPerPixel > 16) {
        h.masks = {0xff0000, 0x00ff00, 0x0000ff, 0};
    }
    return h;
}

// readPalette reads the colour table of an indexed picture.
Result<std::vector<Color>> readPalette(BoundedInput& in, const Header& h) {
    uint32_t most = 1u << h.bitsPerPixel;
    uint32_t count = h.colorsUsed == 0 ? most : h.colorsUsed;
    if (count > most) {
        return fail("bmp: " + std::to_string(count) + " colours for " +
                    std::to_string(h.bitsPerPixel) + "-bit indices");
    }
    std::vector<unsigned char> table(count * h.paletteEntryBytes);
    in.exact(table);
    if (in.failed()) return in.failure();
    std::vector<Color> palette;
    palette.reserve(count);
    // Blue, green, red and, but in OS/2's core header, a byte that is not alpha.
    for (std::size_t i = 0; i < table.size(); i += h.paletteEntryBytes)
        palette.push_back(straightColor(table[i + 2], table[i + 1], table[i], 255));
    return palette;
}

std::unexpected<Failure> indexPastPalette() {
    return fail("bmp: colour index past the palette");
}

// readIndexedRows fills a paletted raster from uncompressed rows of 1, 4 or 8-bit indices.
Result<void> readIndexedRows(BoundedInput& in, const Header& h, int64_t rowBytes,
                             PalettedImage& img) {
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    int bits = h.bitsPerPixel;
    uint32_t top = (1u << bits) - 1;
    for (int64_t i = 0; i < h.height; ++i) {
        in.exact(row);
        if (in.failed()) return in.failure();
        uint8_t* out = img.pix.data() + img.pixOffset(0, h.topDown ? i : h.height - 1 - i);
        // Indices fill each byte from its top bit; bits is 1, 4 or 8, so none straddles two.
        for (int64_t x = 0, bit = 0; x < h.width; ++x, bit += bits) {
            int shift = 8 - bits - static_cast<int>(bit & 7);
            uint32_t index = row[static_cast<std::size_t>(bit >> 3)] >> shift & top;
            if (index >= img.palette.size()) return indexPastPalette();
            out[x] = static_cast<uint8_t>(index);
        }
    }
    return {};
}

// readPackedRows fills an RGBA raster, straight or opaque, from 16, 24 or 32-bit pixels.
template <class Raster>
Result<void> readPackedRows(BoundedInput& in, const Header& h, int64_t rowBytes, Raster& img) {
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    const Field red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    std::size_t bytes = static_cast<std::size_t>(h.bitsPerPixel / 8);
    for (int64_t i = 0; i < h.height; ++i) {
        in.exact(row);
        if (in.failed()) return in.failure();
        uint8_t* out = img.pix.data() + img.pixOffset(0, h.topDown ? i : h.height - 1 - i);
        const unsigned char* p = row.data();
        for (int64_t x = 0; x < h.width; ++x, p += bytes, out += 4) {
            uint32_t pixel = bytes == 2 ? le16(p) : bytes == 3 ? le24(p) : le32(p);
            out[0] = red.of(pixel);
            out[1] = green.of(pixel);
            out[2] = blue.of(pixel);
            out[3] = h.alpha ? alpha.of(pixel) : 255;
        }
    }
    return {};
}

// readRuns fills a paletted raster from RLE8 or RLE4 data: runs of one index (two
// alternating ones in RLE4) and escapes for a row's end, the picture's end, a jump ahead and
// literal indices. Pixels that the data jumps over or leaves out keep index 0. Encoders
// cover a row's padding too, as if it held pixels, and what a run puts past the picture's
// width is dropped, as other readers drop it. Once the last row is filled nothing more is
// read: the end-of-picture escape that should follow, rows ended beyond the last, or no end
// at all before the data does, as old encoders write, change no pixel. A jump that leaves the
// picture, a row of the picture the data never reaches and an index past the palette are
// damage.
Result<void> readRuns(BoundedInput& in, const Header& h, int64_t rowBytes, PalettedImage& img) {
    bool nibbles = h.compression == rle4;
    int64_t padded = rowBytes * 8 / h.bitsPerPixel;
    int64_t x = 0, row = 0;  // row counts from the bottom
    // put stores count indices from the row's next free column on; index(i) is the i-th.
    auto put = [&](int64_t count, auto index) -> Result<void> {
        uint8_t* out = img.pix.data() + img.pixOffset(0, h.height - 1 - row);
        for (int64_t i = 0; i < count; ++i, ++x) {
            uint8_t v = index(i);
            if (v >= img.palette.size()) return indexPastPalette();
            if (x < h.width) out[x] = v;
        }
        return {};
    };
    auto filled = [&] { return row >= h.height || (row == h.height - 1 && x >= h.width); };
    while (!filled()) {
        uint8_t count = in.next(), value = in.next();
        if (in.failed()) return in.failure();
        if (count > 0) {
            auto same = [&](int64_t i) {
                if (!nibbles) return value;
                return static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15);
            };
            if (auto ok = put(count, same); !ok) return ok;
            continue;
        }
        switch (value) {
            case 0:  // end of row
                x = 0;
                ++row;
                break;
            case 1:  // end of picture
                return {};
            case 2: {  // jump right and up
                uint8_t dx = in.next(), dy = in.next();
                if (in.failed()) return in.failure();
                x += dx;
                row += dy;
                if (x > padded || row >= h.height) return fail("bmp: jump past the picture");
                break;
            }
            default: {  // value literal indices, padded to whole 16-bit words
                uint8_t held = 0;
                auto literal = [&](int64_t i) {
                    if (nibbles && i % 2 == 1) return static_cast<uint8_t>(held & 15);
                    held = in.next();
                    return nibbles ? static_cast<uint8_t>(held >> 4) : held;
                };
                if (auto ok = put(value, literal); !ok) return ok;
                int64_t bytes = nibbles ? (value + 1) / 2 : value;
                if (bytes % 2 == 1) in.next();
                if (in.failed()) return in.failure();
            }
        }
    }
    return {};
}

template <class Raster, class... Args>
Result<std::unique_ptr<Raster>> raster(const Header& h, const CallerMemory& caller,
                                       Args&&... args) {
    auto image = makeRaster<Raster>({h.width, h.height, Raster::bytesPerPixel}, caller,
                                    rect(0, 0, h.width, h.height), std::forward<Args>(args)...);
    if (!image) return fail("bmp: " + image.error().text);
    return image;
}

template <class Raster>
Result<std::unique_ptr<Image>> decodePacked(BoundedInput& in, const Header& h, int64_t rowBytes,
                                            const CallerMemory& caller) {
    auto image = raster<Raster>(h, caller);
    if (!image) return passOn(image);
    if (auto ok = readPackedRows(in, h, rowBytes, **image); !ok) return passOn(ok);
    return std::move(*image);
}

}  // namespace

Result<std::unique_ptr<Image>> decodeBmp(const ByteSource& read, const CallerMemory& caller) {
    ReadBudget budget(read, "bmp");
    BoundedInput in(budget);
    auto header = readHeaders(in);
    if (!header) return passOn(header);
    const Header& h = *header;
    // Rows are padded to whole 32-bit words. The width has no bound yet, so the product is
    // counted in 64 bits: at most 2^31 - 1 columns of 32 bits.
    int64_t rowBytes = (h.width * h.bitsPerPixel + 31) / 32 * 4;
    budget.allowPicture(static_cast<uint64_t>(h.height), static_cast<uint64_t>(rowBytes));
    uint64_t position = h.headersEnd;
    std::vector<Color> palette;
    if (h.bitsPerPixel <= 8) {
        auto table = readPalette(in, h);
        if (!table) return passOn(table);
        palette = std::move(*table);
        position += palette.size() * h.paletteEntryBytes;
    }
    if (h.dataOffset < position) return fail("bmp: pixel data overlaps the headers");
    in.skip(h.dataOffset - position);
    if (in.failed()) return in.failure();

    bool runs = h.compression == rle8 || h.compression == rle4;
    if (runs) {
        // A size of 0 leaves the data to end with the picture or the file.
        if (h.dataSize != 0) in.lower(h.dataSize);
        auto image = raster<PalettedImage>(h, caller, std::move(palette));
        if (!image) return passOn(image);
        if (auto ok = readRuns(in, h, rowBytes, **image); !ok) return passOn(ok);
        return std::move(*image);
    }
    if (h.bitsPerPixel <= 8) {
        auto image = raster<PalettedImage>(h, caller, std::move(palette));
        if (!image) return passOn(image);
        if (auto ok = readIndexedRows(in, h, rowBytes, **image); !ok) return passOn(ok);
        return std::move(*image);
    }
    if (h.alpha) return decodePacked<StraightRGBAImage>(in, h, rowBytes, caller);
    return decodePacked<RGBAImage>(in, h, rowBytes, caller);
}

}  // namespace walltint
