#include "codec/bmp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/fixture_cases.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/straight_pixels.hpp"

namespace walltint {
namespace {

class BmpFixture : public FixtureTest {};

// Every depth, compression, header version and row order gives its kind, holding the
// pixels ImageMagick reads.
TEST_P(BmpFixture, GivesItsKindWithTheReferencePixels) {
    std::string name = GetParam().name;
    std::string data = readFixture(name + ".bmp");
    ASSERT_FALSE(data.empty());
    auto decoded = decodeBmp(bytesOf(data), {});
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    const Image& img = **decoded;
    ASSERT_EQ(typeid(img), GetParam().kind) << typeid(img).name();
    ASSERT_EQ(img.bounds(), rect(0, 0, 17, 13));
    std::string ref = readFixture(name + ".rgba");
    ASSERT_EQ(ref.size(), 17u * 13 * 4);
    EXPECT_EQ(test::straightPixels(img), ref);
}

const FixtureCase bmpCases[] = {
    {"palette1", typeid(PalettedImage)},
    {"palette4", typeid(PalettedImage)},
    {"palette8", typeid(PalettedImage)},
    {"palette8-topdown", typeid(PalettedImage)},
    // Runs, literal indices, jumps and rows ended early; skipped pixels take index 0.
    {"rle4", typeid(PalettedImage)},
    {"rle8", typeid(PalettedImage)},
    {"rgb555", typeid(RGBAImage)},
    {"rgb555-plain", typeid(RGBAImage)},
    {"rgb565", typeid(RGBAImage)},
    {"rgb24", typeid(RGBAImage)},
    {"rgb24-topdown", typeid(RGBAImage)},
    // The fourth byte of a plain 32-bit pixel is padding, not alpha.
    {"rgbx32", typeid(RGBAImage)},
    {"rgba32", typeid(StraightRGBAImage)},
    {"rgba32-v4", typeid(StraightRGBAImage)},
    {"rgba32-alphabitfields", typeid(StraightRGBAImage)},
    {"rgba32-topdown", typeid(StraightRGBAImage)},
    // OS/2's core header, as ImageMagick writes it, and its second header.
    {"os2-palette1", typeid(PalettedImage)},
    {"os2-palette4", typeid(PalettedImage)},
    {"os2-palette8", typeid(PalettedImage)},
    {"os2-rgb24", typeid(RGBAImage)},
    {"os2v2-palette8", typeid(PalettedImage)},
    // Run-length data without its ends or size, a run past its row's end, a row ended after
    // the last.
    {"rle8-no-end", typeid(PalettedImage)},
    {"rle8-no-size", typeid(PalettedImage)},
    {"rle8-row-ended-after-last", typeid(PalettedImage)},
    {"rle8-run-past-row", typeid(PalettedImage)},
    {"rle4-run-past-row", typeid(PalettedImage)},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, BmpFixture, testing::ValuesIn(bmpCases), fixtureCaseName);

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v);
    out += static_cast<char>(v >> 8);
}
void put24(std::string& out, uint32_t v) {
    put16(out, v);
    out += static_cast<char>(v >> 16);
}
void put32(std::string& out, uint32_t v) {
    put24(out, v);
    out += static_cast<char>(v >> 24);
}

// Bmp is a BMP file to build: an info header of infoSize bytes, with masks inside it as far
// as it reaches and after it for the rest, then the palette, then the pixel data. An
// infoSize of 12 gives OS/2's core header: 16-bit sizes and 3-byte palette entries.
struct Bmp {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    uint16_t planes = 1;
    std::vector<uint32_t> masks = {};
    std::vector<uint32_t> palette = {};  // 0xRRGGBB
    std::string pixels = std::string(16, '\x40');
    std::optional<uint32_t> dataSize = {};  // the length of pixels when not given
    int32_t offsetChange = 0;

    std::string file() const {
        std::string info;
        if (infoSize == 12) {
            put32(info, infoSize);
            put16(info, static_cast<uint32_t>(width));
            put16(info, static_cast<uint32_t>(height));
            put16(info, planes);
            put16(info, bits);
            for (uint32_t c : palette) put24(info, c);
            return withFileHeader(info, 12 + palette.size() * 3);
        }
        put32(info, infoSize);
        put32(info, static_cast<uint32_t>(width));
        put32(info, static_cast<uint32_t>(height));
        put16(info, planes);
        put16(info, bits);
        put32(info, compression);
        put32(info, dataSize.value_or(static_cast<uint32_t>(pixels.size())));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, static_cast<uint32_t>(palette.size()));
        put32(info, 0);
        for (uint32_t m : masks) put32(info, m);
        if (info.size() < infoSize) info.resize(infoSize, '\0');
        std::size_t headers = info.size() + palette.size() * 4;
        for (uint32_t c : palette) put32(info, c);
        return withFileHeader(info, headers);
    }

    // withFileHeader is the file of info, headers bytes of headers and palette, and the
    // pixel data.
    std::string withFileHeader(const std::string& info, std::size_t headers) const {
        std::string out = "BM";
        put32(out, static_cast<uint32_t>(14 + headers + pixels.size()));
        put32(out, 0);
        put32(out, static_cast<uint32_t>(14 + static_cast<int64_t>(headers) + offsetChange));
        return out + info + pixels;
    }
};

Result<std::unique_ptr<Image>> decoded(const Bmp& bmp) {
    std::string file = bmp.file();
    return decodeBmp(bytesOf(file), {});
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

TEST(Bmp, RefusesWhatItDoesNotKnowOrThatContradictsItself) {
    struct Case {
        const char* what;
        Bmp bmp;
        std::string text;
    };
    const Case cases[] = {
        {"OS/2 header of another size", {.infoSize = 16}, "bmp: unsupported header size 16"},
        {"two planes in OS/2's core header", {.infoSize = 12, .planes = 2}, "bmp: 2 planes"},
        // In OS/2's second header, 3 is a Huffman code and 4 run-length encoded 24-bit pixels.
        {"OS/2 Huffman code",
         {.bits = 1, .compression = 3, .infoSize = 64, .palette = {0, 1}},
         "bmp: unsupported compression 3"},
        {"OS/2 RLE24", {.compression = 4, .infoSize = 64}, "bmp: unsupported compression 4"},
        {"no columns", {.width = 0}, "bmp: invalid size 0x2"},
        {"two planes", {.planes = 2}, "bmp: 2 planes"},
        {"2-bit indices", {.bits = 2}, "bmp: unsupported depth of 2 bits"},
        {"JPEG inside", {.compression = 4}, "bmp: unsupported compression 4"},
        {"RLE8 of 24 bits", {.compression = 1}, "bmp: compression 1 with 24 bits per pixel"},
        {"bit fields of 24 bits", {.compression = 3}, "bmp: compression 3 with 24 bits per pixel"},
        {"runs top down",
         {.height = -2, .bits = 8, .compression = 1, .palette = {0}},
         "bmp: run-length encoded rows stored top down"},
        {"overlapping fields",
         {.bits = 16, .compression = 3, .masks = {0xf800, 0x0fe0, 0x001f}},
         "bmp: bit fields overlap"},
        {"split field",
         {.bits = 16, .compression = 3, .masks = {0xf800, 0x07e0, 0x0015}},
         "bmp: bit field 0x00000015 is not contiguous"},
        {"ten-bit field",
         {.bits = 32, .compression = 3, .masks = {0x3ff00000, 0x000ffc00, 0x000003ff}},
         "bmp: bit field 0x3ff00000 wider than 8 bits"},
        {"field past the pixel",
         {.bits = 16, .compression = 3, .masks = {0x1f0000, 0x07e0, 0x001f}},
         "bmp: bit field 0x001f0000 past the pixel's bits"},
        {"empty field",
         {.bits = 16, .compression = 3, .masks = {0, 0x07e0, 0x001f}},
         "bmp: empty colour bit field"},
        {"palette larger than the indices",
         {.bits = 1, .palette = {0, 1, 2}},
         "bmp: 3 colours for 1-bit indices"},
        {"index past the palette",
         {.bits = 8, .palette = {0, 0xffffff}, .pixels = bytes({0, 1, 0, 0, 2, 0, 0, 0})},
         "bmp: colour index past the palette"},
        {"pixels inside the header", {.offsetChange = -1}, "bmp: pixel data overlaps the headers"},
        {"last row cut short", {.pixels = std::string(15, '\0')}, "bmp: truncated file"},
        {"masks cut off",
         {.bits = 16, .compression = 3, .masks = {}, .pixels = {}},
         "bmp: truncated file"},
        {"rows that run out",
         {.bits = 8, .compression = 1, .palette = {0}, .pixels = bytes({2, 0, 0, 0})},
         "bmp: truncated file"},
        {"rows that run out, of unknown size",
         {.bits = 8,
          .compression = 1,
          .palette = {0},
          .pixels = bytes({2, 0, 0, 0, 1}),
          .dataSize = 0u},
         "bmp: truncated file"},
        {"last row short of its width",
         {.bits = 8, .compression = 1, .palette = {0}, .pixels = bytes({2, 0, 0, 0, 1, 0})},
         "bmp: truncated file"},
        {"jump above the picture",
         {.bits = 8, .compression = 1, .palette = {0}, .pixels = bytes({0, 2, 0, 2, 0, 1})},
         "bmp: jump past the picture"},
        {"jump right of the padded row",
         {.bits = 8, .compression = 1, .palette = {0}, .pixels = bytes({0, 2, 5, 0, 0, 1})},
         "bmp: jump past the picture"},
        {"run index past the palette",
         {.bits = 4, .compression = 2, .palette = {0, 1}, .pixels = bytes({2, 0x12, 0, 1})},
         "bmp: colour index past the palette"},
        // The second row lies past the data's declared size, which bounds the read.
        {"rows past the data's size",
         {.bits = 8,
          .compression = 1,
          .palette = {0},
          .pixels = bytes({2, 0, 0, 0, 2, 0, 0, 1}),
          .dataSize = 4u},
         "bmp: truncated file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = decoded(c.bmp);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, c.text);
    }
    auto notBmp = decodeBmp(bytesOf("BA" + Bmp{}.file().substr(2)), {});
    ASSERT_FALSE(notBmp.has_value());
    EXPECT_EQ(notBmp.error().text, "bmp: not a BMP file");
}

// indices gives a paletted picture's indices, rows top down, a digit each.
std::string indices(const Image& img) {
    auto* p = dynamic_cast<const PalettedImage*>(&img);
    if (!p) return "not paletted";
    std::string out;
    for (int64_t y = 0; y < p->rect.dy(); ++y) {
        if (y > 0) out += '/';
        for (int64_t x = 0; x < p->rect.dx(); ++x)
            out += static_cast<char>('0' + p->pix[static_cast<std::size_t>(p->pixOffset(x, y))]);
    }
    return out;
}

// Run-length data as encoders write it and ImageMagick and Pillow read it: the ends of the
// picture and its rows may be missing or repeated once the last row is filled, the size may
// be left out, and what a run puts past its row's end is dropped.
TEST(Bmp, RunLengthDataAsOtherReadersReadIt) {
    struct Case {
        const char* what;
        Bmp bmp;
        std::string indices;
    };
    const std::vector<uint32_t> palette = {0, 0xff0000, 0x00ff00, 0x0000ff};
    auto rle8 = [&](int32_t width, int32_t height, std::string data) {
        return Bmp{.width = width,
                   .height = height,
                   .bits = 8,
                   .compression = 1,
                   .palette = palette,
                   .pixels = std::move(data)};
    };
    Bmp noSize = rle8(4, 2, bytes({4, 1, 0, 0, 4, 2, 0, 1}));
    noSize.dataSize = 0u;
    Bmp nibbles = rle8(3, 2, bytes({3, 0x11, 0, 0, 9, 0x23, 0, 0, 0, 1}));
    nibbles.bits = 4;
    nibbles.compression = 2;
    const Case cases[] = {
        {"whole", rle8(4, 2, bytes({4, 1, 0, 0, 4, 2, 0, 0, 0, 1})), "2222/1111"},
        {"no end of picture", rle8(4, 2, bytes({4, 1, 0, 0, 4, 2, 0, 0})), "2222/1111"},
        {"no end of the last row either", rle8(4, 2, bytes({4, 1, 0, 0, 4, 2})), "2222/1111"},
        {"of unknown size", noSize, "2222/1111"},
        {"a row ended after the last", rle8(4, 2, bytes({4, 1, 0, 0, 4, 2, 0, 0, 0, 0, 0, 1})),
         "2222/1111"},
        {"runs after the last row", rle8(4, 2, bytes({4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1})),
         "2222/1111"},
        // Three columns in a padded row of four.
        {"RLE8 run past its row's end", rle8(3, 3, bytes({3, 1, 0, 0, 5, 2, 0, 0, 3, 3, 0, 1})),
         "333/222/111"},
        {"RLE8 literal indices past their row's end",
         rle8(3, 2, bytes({0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 3, 3, 0, 1})), "333/123"},
        // Three columns in a padded row of eight.
        {"RLE4 run past its row's end", nibbles, "232/111"},
        // A jump may land on the padded row's end, where a row's end escape follows.
        {"jump to the padded row's end", rle8(4, 2, bytes({0, 2, 4, 0, 0, 0, 4, 1, 0, 1})),
         "1111/0000"},
        {"jump over pixels", rle8(4, 2, bytes({1, 2, 0, 2, 2, 0, 1, 3, 0, 0, 4, 1, 0, 1})),
         "1111/2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = decoded(c.bmp);
        ASSERT_TRUE(image.has_value()) << image.error().text;
        EXPECT_EQ(indices(**image), c.indices);
    }
}

// OS/2's core header holds 16-bit sizes, unsigned, and a palette of 3-byte entries for every
// index; its second header reads as its first 40 bytes say.
TEST(Bmp, Os2HeadersGiveTheirPictures) {
    auto core = decoded(Bmp{.width = 3,
                            .height = 2,
                            .bits = 1,
                            .infoSize = 12,
                            .palette = {0x102030, 0xa0b0c0},
                            .pixels = bytes({0xa0, 0, 0, 0, 0x40, 0, 0, 0})});
    ASSERT_TRUE(core.has_value()) << core.error().text;
    EXPECT_EQ(indices(**core), "010/101");
    EXPECT_EQ(test::straightPixels(**core),
              bytes({0x10, 0x20, 0x30, 0xff, 0xa0, 0xb0, 0xc0, 0xff, 0x10, 0x20, 0x30, 0xff,
                     0xa0, 0xb0, 0xc0, 0xff, 0x10, 0x20, 0x30, 0xff, 0xa0, 0xb0, 0xc0, 0xff}));
    // 65535 columns, more than a signed 16-bit number holds.
    auto wide = decoded(Bmp{.width = 65535,
                            .height = 1,
                            .bits = 24,
                            .infoSize = 12,
                            .pixels = std::string((65535 * 3 + 3) / 4 * 4, '\x40')});
    ASSERT_TRUE(wide.has_value()) << wide.error().text;
    EXPECT_EQ((*wide)->bounds(), rect(0, 0, 65535, 1));
    auto second = decoded(Bmp{.width = 2,
                              .height = -1,
                              .bits = 8,
                              .infoSize = 64,
                              .palette = {0x102030, 0xa0b0c0},
                              .pixels = bytes({1, 0, 0, 0})});
    ASSERT_TRUE(second.has_value()) << second.error().text;
    EXPECT_EQ(test::straightPixels(**second),
              bytes({0xa0, 0xb0, 0xc0, 0xff, 0x10, 0x20, 0x30, 0xff}));
}

// A header's size is checked with what tint adds before anything of that size is allocated.
TEST(Bmp, HugeDeclaredSizeIsRefusedNotAllocated) {
    // A mebibyte a pixel for the tint, more than any machine has for these.
    const CallerMemory greedy{.perPixel = 1 << 20};
    for (int32_t side : {30000, 2147483647}) {
        SCOPED_TRACE(side);
        std::string file = Bmp{.width = side, .height = -side}.file();
        auto image = decodeBmp(bytesOf(file), greedy);
        ASSERT_FALSE(image.has_value());
        EXPECT_TRUE(image.error().text.starts_with("bmp: image too large: " + std::to_string(side) +
                                                   "x" + std::to_string(side)))
            << image.error().text;
    }
}

// Only bit fields name an alpha channel: the fourth byte of a plain 32-bit pixel, and an
// alpha mask beside plain pixels, leave the picture opaque.
TEST(Bmp, AlphaOnlyWhereBitFieldsNameIt) {
    std::string pixels = bytes({10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint32_t> argb = {0xff0000, 0xff00, 0xff, 0xff000000};
    struct Case {
        const char* what;
        Bmp bmp;
        bool alpha;
    };
    const Case cases[] = {
        {"plain", {.bits = 32, .pixels = pixels}, false},
        {"plain with a version 5 alpha mask",
         {.bits = 32, .infoSize = 124, .masks = argb, .pixels = pixels},
         false},
        {"bit fields without alpha",
         {.bits = 32, .compression = 3, .masks = {0xff0000, 0xff00, 0xff}, .pixels = pixels},
         false},
        {"version 5 bit fields with alpha",
         {.bits = 32, .compression = 3, .infoSize = 124, .masks = argb, .pixels = pixels},
         true},
        {"alpha bit fields", {.bits = 32, .compression = 6, .masks = argb, .pixels = pixels}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = decoded(c.bmp);
        ASSERT_TRUE(image.has_value()) << image.error().text;
        std::string got = test::straightPixels(**image);
        // Bottom-up rows: the file's second row is the picture's first.
        std::string top = pixels.substr(8) + pixels.substr(0, 8);
        for (std::size_t i = 0; i < top.size(); i += 4) std::swap(top[i], top[i + 2]);
        if (!c.alpha)
            for (std::size_t i = 3; i < top.size(); i += 4) top[i] = '\xff';
        EXPECT_EQ(got, top);
        EXPECT_EQ(dynamic_cast<const StraightRGBAImage*>(image->get()) != nullptr, c.alpha);
    }
}

// A field of n bits becomes 8 by repeating its bits from the top, so its largest value is
// 255: ImageMagick's result for the five and six-bit fields real files use (the fixtures),
// and for 4-bit fields, where ImageMagick makes 15 into 240, the full scale too.
TEST(Bmp, NarrowFieldsReachFullScale) {
    // A 4-4-4-4 pixel a row: red, green, blue and alpha of 0, 8, 15 and 1.
    Bmp bmp{.width = 1,
            .height = -1,
            .bits = 16,
            .compression = 3,
            .infoSize = 56,
            .masks = {0x0f00, 0x00f0, 0x000f, 0xf000},
            .pixels = bytes({0x8f, 0x10, 0, 0})};
    auto image = decoded(bmp);
    ASSERT_TRUE(image.has_value()) << image.error().text;
    EXPECT_EQ(test::straightPixels(**image), bytes({0x00, 0x88, 0xff, 0x11}));
}

}  // namespace
}  // namespace walltint
