// Pins the cache file that a run writes for fixed pictures and settings: its pixels, its
// filter choices (the inflated rows) and its chunk layout, and, with the compressor they were
// recorded with, its compressed bytes. Speed work on the tint passes or the encoder must leave
// all of them as they are.

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filters/chain.hpp"
#include "image.hpp"
#include "reference/png_reader.hpp"
#include "support/in_memory.hpp"
#include "support/plain_paths.hpp"
#include "support/temp_dir.hpp"
#include "support/tint_settings.hpp"

namespace walltint {
namespace {

// Noise is a fixed sequence of pseudo-random numbers (xorshift32).
struct Noise {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

uint8_t clampByte(int64_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// photo is a 4:2:0 picture of odd size, as a JPEG decodes it, in bands that make the rows
// choose every filter: grain, columns that repeat down the rows (Up), a dark checkerboard
// (None), then smooth gradients with flat patches.
std::unique_ptr<YCbCrImage> photo() {
    constexpr int64_t w = 517, h = 301;
    auto img = std::make_unique<YCbCrImage>(rect(0, 0, w, h), SubsampleRatio::r420);
    Noise noise{2463534242u};
    std::vector<uint8_t> columns(w);
    for (uint8_t& c : columns) c = static_cast<uint8_t>(noise.next());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint8_t& luma = img->Y[static_cast<std::size_t>(img->yOffset(x, y))];
            int64_t flat = (x / 64 + y / 48) % 3 == 0 ? 0 : 1;
            if (y < 100)
                luma = clampByte(x * 255 / w + static_cast<int64_t>(noise.next() % 41) - 20);
            else if (y < 130)
                luma = columns[static_cast<std::size_t>(x)];
            else if (y < 160)
                luma = (x + y) % 2 ? 40 : 0;
            else
                luma = clampByte(flat * (x * 255 / w + y % 37) + (1 - flat) * 180);
        }
    for (int64_t cy = 0; cy * 2 < h; ++cy)
        for (int64_t cx = 0; cx * 2 < w; ++cx) {
            std::size_t i = static_cast<std::size_t>(cy * img->cStride + cx);
            bool plain = cy >= 50 && cy < 80;  // no colour under the columns and checkerboard
            img->Cb[i] = plain ? 128 : clampByte(cx % 200 + 28);
            img->Cr[i] =
                plain ? 128 : clampByte(static_cast<int64_t>(noise.next() % 9) + 90 + cy % 60);
        }
    return img;
}

// translucent is straight RGBA with every kind of alpha: transparent, opaque and in between.
std::unique_ptr<StraightRGBAImage> translucent() {
    constexpr int64_t w = 263, h = 171;
    auto img = std::make_unique<StraightRGBAImage>(rect(0, 0, w, h));
    Noise noise{12345u};
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* p = img->pix.data() + img->pixOffset(x, y);
            p[0] = clampByte(x + y);
            p[1] = clampByte(255 - x + static_cast<int64_t>(noise.next() % 7));
            p[2] = static_cast<uint8_t>(noise.next());
            p[3] = x < 20 ? 0 : x > 200 ? 255 : clampByte(y * 3 / 2);
        }
    return img;
}

// fnv1a is the 64-bit FNV-1a hash of bytes.
uint64_t fnv1a(std::span<const uint8_t> bytes) {
    uint64_t hash = 14695981039346656037u;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211u;
    return hash;
}

struct Golden {
    std::string name;
    std::unique_ptr<Image> source;
    ImageFilters filters;
    uint8_t colorType;
    uint64_t pixelsHash;                  // straight RGBA, as an independent decoder reads it
    std::map<uint8_t, int> filterCounts;  // rows per filter type
    uint64_t rowsHash;                    // the inflated rows: pixels and filter bytes
    // The compressed file as libdeflate 1.14 writes it at level 6. Another version may
    // compress the same rows into other bytes, which is no fault.
    std::size_t idatCount;  // all of 32768 bytes but the last
    std::size_t lastIdatSize;
    uint64_t fileHash;
};

constexpr std::string_view recordedCompressor = "1.14";

using test::tintSettings;

std::vector<Golden> cases() {
    std::vector<Golden> all;
    all.push_back({"photo",
                   photo(),
                   tintSettings(200, 50, 30, 20, 1.2),
                   2,
                   0x3524412982ae1beau,
                   {{0, 31}, {1, 3}, {2, 29}, {3, 99}, {4, 139}},
                   0x5c0c60904e792a53u,
                   5,
                   26965,
                   0x3038bcee6514d710u});
    all.push_back({"translucent",
                   translucent(),
                   tintSettings(30, 80, 70, -35, 0.8),
                   6,
                   0xdd7d56ca08bec5afu,
                   {{1, 9}, {2, 1}, {3, 160}, {4, 1}},
                   0x380d950342ae0bc1u,
                   4,
                   4138,
                   0x957fc140ba4eea45u});
    return all;
}

// cacheFile is the file that saveImage writes for the case's tinted source.
std::string cacheFile(const Golden& c) {
    test::TempDir dir;
    std::string path = dir / c.name;
    auto cache = createCache({.full = path, .relative = path});
    EXPECT_TRUE(cache.has_value());
    if (!cache) return "";
    EXPECT_TRUE(saveImage(std::move(*cache),
                          *processImage(borrowed(*c.source), test::configWith(c.filters)))
                    .has_value());
    return readFile(path).value_or("");
}

std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// The pixels and rows are the same on the fast paths and on the plain ones alone.
TEST(GoldenCacheFile, KeepsItsPixelsRowFiltersAndChunkLayout) {
    for (const Golden& c : cases()) {
        for (bool plain : {false, true}) {
            SCOPED_TRACE(c.name + (plain ? " on the plain paths" : ""));
            std::string file;
            {
                test::PlainPathsForced forced(plain);
                file = cacheFile(c);
            }
            std::vector<PngChunk> chunks = readChunks(bytesOf(file));
            ASSERT_GE(chunks.size(), 3u);
            PngHeader header = readHeader(chunks.front());
            Rect b = c.source->bounds();
            EXPECT_EQ(header.width, b.dx());
            EXPECT_EQ(header.height, b.dy());
            EXPECT_EQ(header.colorType, c.colorType);
            // The compressed stream goes out in chunks of 32768 bytes, the last one shorter.
            EXPECT_EQ(chunks.back().type, "IEND");
            std::size_t idats = chunks.size() - 2;
            for (std::size_t i = 1; i <= idats; ++i) {
                EXPECT_EQ(chunks[i].type, "IDAT");
                EXPECT_GT(chunks[i].data.size(), 0u) << "chunk " << i;
                if (i < idats) {
                    EXPECT_EQ(chunks[i].data.size(), 32768u) << "chunk " << i;
                }
                EXPECT_LE(chunks[i].data.size(), 32768u) << "chunk " << i;
            }

            DecodedPng decoded = decodePngIndependently(bytesOf(file));
            ASSERT_EQ(decoded.error, "");
            EXPECT_EQ(fnv1a(decoded.rgba), c.pixelsHash) << std::hex << fnv1a(decoded.rgba);

            std::vector<uint8_t> rows = inflatedRows(chunks);
            std::size_t stride = 1 + header.width * (c.colorType == 6 ? 4 : 3);
            ASSERT_EQ(rows.size(), stride * header.height);
            std::map<uint8_t, int> counts;
            for (std::size_t at = 0; at < rows.size(); at += stride) ++counts[rows[at]];
            EXPECT_EQ(counts, c.filterCounts);
            EXPECT_EQ(fnv1a(rows), c.rowsHash) << std::hex << fnv1a(rows);
        }
    }
}

TEST(GoldenCacheFile, StaysByteForByteWithTheCompressorItWasRecordedWith) {
    if (LIBDEFLATE_VERSION_STRING != recordedCompressor) {
        GTEST_SKIP() << "the bytes were recorded with libdeflate " << recordedCompressor
                     << "; libdeflate " << LIBDEFLATE_VERSION_STRING
                     << " may compress the same rows otherwise";
    }
    for (const Golden& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string file = cacheFile(c);
        std::vector<PngChunk> chunks = readChunks(bytesOf(file));
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.size() - 2, c.idatCount);
        EXPECT_EQ(chunks[chunks.size() - 2].data.size(), c.lastIdatSize);
        EXPECT_EQ(fnv1a(bytesOf(file)), c.fileHash) << std::hex << fnv1a(bytesOf(file));
    }
}

}  // namespace
}  // namespace walltint
