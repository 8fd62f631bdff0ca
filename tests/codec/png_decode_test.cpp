#include "codec/png_decode.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <typeinfo>

#include "support/fixture_cases.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"

namespace walltint {
namespace {

using Straight16 = std::array<uint32_t, 4>;

// Multiplying by 257 repeats the byte in both halves of the 16-bit value, so 0 stays 0, 255
// becomes 65535 and 128 (0x80) becomes 32896 (0x8080).
uint32_t wide8(uint8_t v) {
    return v * 257u;
}

// straight16 reads a pixel's own samples as straight 16-bit R, G, B, A, the layout of the
// references; a premultiplied kind only ever holds opaque pixels here.
Straight16 straight16(const Image& img, int64_t x, int64_t y) {
    if (auto* g = dynamic_cast<const GrayImage*>(&img)) {
        uint32_t v = wide8(g->pix[static_cast<std::size_t>(g->pixOffset(x, y))]);
        return {v, v, v, 65535};
    }
    if (auto* g = dynamic_cast<const Gray16Image*>(&img)) {
        uint32_t v = load16(g->pix.data() + g->pixOffset(x, y));
        return {v, v, v, 65535};
    }
    // The raster types are distinct, so a generic lambda serves each 8-bit kind; it copies the
    // stored bytes as they are and never divides by alpha.
    auto bytes8 = [&](const auto& raster) {
        const uint8_t* p = raster.pix.data() + raster.pixOffset(x, y);
        return Straight16{wide8(p[0]), wide8(p[1]), wide8(p[2]), wide8(p[3])};
    };
    auto bytes16 = [&](const auto& raster) {
        const uint8_t* p = raster.pix.data() + raster.pixOffset(x, y);
        return Straight16{load16(p), load16(p + 2), load16(p + 4), load16(p + 6)};
    };
    if (auto* r = dynamic_cast<const RGBAImage*>(&img)) return bytes8(*r);
    if (auto* r = dynamic_cast<const StraightRGBAImage*>(&img)) return bytes8(*r);
    if (auto* r = dynamic_cast<const RGBA64Image*>(&img)) return bytes16(*r);
    if (auto* r = dynamic_cast<const StraightRGBA64Image*>(&img)) return bytes16(*r);
    // This failure does not stop the test: the zeros returned below let the caller's loop run on,
    // and the failure repeats for each pixel read.
    ADD_FAILURE() << "no sample reader for " << typeid(img).name();
    return {};
}

// premultiplied is the Color a straight reference pixel stands for.
Color premultiplied(Straight16 s) {
    // The product cannot overflow 32 bits, as 65535 * 65535 is 4294836225. The division truncates:
    // a sample of 51400 (200 * 257) under alpha 32896 gives 25800.
    auto times = [a = s[3]](uint32_t v) { return static_cast<uint16_t>(v * a / 65535); };
    return {times(s[0]), times(s[1]), times(s[2]), static_cast<uint16_t>(s[3])};
}

class PngFixture : public FixtureTest {};

// Every colour type and depth gives its kind, holding the samples ImageMagick reads; a
// palette image is checked through its palette colours.
TEST_P(PngFixture, GivesItsKindWithTheReferenceSamples) {
    std::string name = GetParam().name;
    std::string data = readFixture(name + ".png");
    ASSERT_FALSE(data.empty());
    auto decoded = decodePng(bytesOf(data), {});
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    const Image& img = **decoded;
    // typeid on a reference to a polymorphic object gives its dynamic type, so this demands the
    // exact kind, where a dynamic_cast would also accept a derived one.
    ASSERT_EQ(typeid(img), GetParam().kind) << typeid(img).name();
    ASSERT_EQ(img.bounds(), rect(0, 0, 17, 13));
    std::string ref = readFixture(name + ".rgba16");
    // Four 16-bit samples a pixel make 1768 bytes; the loop below reads through a raw pointer and
    // relies on this size. Its last pixel, (16, 12), starts at 220 * 8 = 1760.
    ASSERT_EQ(ref.size(), 17u * 13 * 8);
    auto* paletted = dynamic_cast<const PalettedImage*>(&img);
    // Mismatches are counted rather than asserted one by one, so a bad image gives one failure
    // instead of up to 221.
    int wrong = 0;
    for (int64_t y = 0; y < 13; ++y) {
        for (int64_t x = 0; x < 17; ++x) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(ref.data()) + (y * 17 + x) * 8;
            Straight16 want{load16(r), load16(r + 2), load16(r + 4), load16(r + 6)};
            if (paletted) {
                std::size_t index =
                    paletted->pix[static_cast<std::size_t>(paletted->pixOffset(x, y))];
                // The range check must come first: it short-circuits the palette lookup, so an
                // index past the palette counts as one wrong pixel and is not read.
                wrong += index >= paletted->palette.size() ||
                         paletted->palette[index] != premultiplied(want);
            } else {
                wrong += straight16(img, x, y) != want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

const FixtureCase pngCases[] = {
    {"gray1", typeid(GrayImage)},
    {"gray2", typeid(GrayImage)},
    {"gray4", typeid(GrayImage)},
    {"gray8", typeid(GrayImage)},
    {"gray16", typeid(Gray16Image)},
    {"gray2-trns", typeid(StraightRGBAImage)},
    {"gray8-trns", typeid(StraightRGBAImage)},
    {"gray16-trns", typeid(StraightRGBA64Image)},
    {"rgb8", typeid(RGBAImage)},
    {"rgb8-trns", typeid(StraightRGBAImage)},
    {"rgb16", typeid(RGBA64Image)},
    {"rgb16-trns", typeid(StraightRGBA64Image)},
    {"ga8", typeid(StraightRGBAImage)},
    {"ga16", typeid(StraightRGBA64Image)},
    {"rgba8", typeid(StraightRGBAImage)},
    {"rgba16", typeid(StraightRGBA64Image)},
    {"palette1", typeid(PalettedImage)},
    {"palette1-trns", typeid(PalettedImage)},
    {"palette2", typeid(PalettedImage)},
    {"palette2-trns", typeid(PalettedImage)},
    {"palette4", typeid(PalettedImage)},
    {"palette4-trns", typeid(PalettedImage)},
    {"palette8", typeid(PalettedImage)},
    {"palette8-trns", typeid(PalettedImage)},
    {"gray2-interlaced", typeid(GrayImage)},
    {"gray16-trns-interlaced", typeid(StraightRGBA64Image)},
    {"rgba8-interlaced", typeid(StraightRGBAImage)},
    {"rgb16-interlaced", typeid(RGBA64Image)},
    {"palette2-trns-interlaced", typeid(PalettedImage)},
    // Gamma, chromaticities, a colour profile and significant bits change no sample.
    {"rgb8-metadata", typeid(RGBAImage)},
    // Animations show their default image: the first frame, or an image apart from them.
    {"apng", typeid(StraightRGBAImage)},
    {"apng-default-apart", typeid(StraightRGBAImage)},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, PngFixture, testing::ValuesIn(pngCases), fixtureCaseName);

// A palette keeps exactly the file's entries: alphas for those the transparency chunk
// lists (a transparent entry is all zeros) and opaque colour for the rest.
TEST(Png, PaletteKeepsTheFilesEntries) {
    auto decoded = decodePng(bytesOf(readFixture("palette4-trns.png")), {});
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    auto* img = dynamic_cast<const PalettedImage*>(decoded->get());
    ASSERT_NE(img, nullptr);
    // Sixteen entries is the most that 4-bit indices can address, and the check keeps the fixed
    // indices below in range.
    ASSERT_EQ(img->palette.size(), 16u);
    EXPECT_EQ(img->palette[0], Color{});
    EXPECT_EQ(img->palette[2].a, 65535);   // alpha 255 in the chunk
    EXPECT_EQ(img->palette[15].a, 65535);  // past the chunk
    EXPECT_EQ(img->palette[1].a, 128 * 257);
}

// imageDataEnd is where the last image data chunk of png ends.
std::size_t imageDataEnd(const std::string& png) {
    auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
    std::size_t end = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        std::size_t length = std::size_t{load16(bytes + at)} << 16 | load16(bytes + at + 2);
        if (png.compare(at + 4, 4, "IDAT") == 0) end = at + 12 + length;
        at += 12 + length;
    }
    return end;
}

// An animation's frames after its default image are never read: they may take far more than
// the picture, and here they never end, nor read as chunks.
TEST(Png, AnimationsFramesAreLeftUnread) {
    for (const char* name : {"apng.png", "apng-default-apart.png"}) {
        SCOPED_TRACE(name);
        std::string file = readFixture(name);
        std::string image = file.substr(0, imageDataEnd(file));
        ASSERT_LT(image.size(), file.size());
        std::size_t given = 0;
        ByteSource endless = [&](std::span<unsigned char> buffer) -> Result<std::size_t> {
            for (unsigned char& b : buffer) {
                b = given < image.size() ? static_cast<unsigned char>(image[given]) : 0xff;
                ++given;
            }
            return buffer.size();
        };
        auto decoded = decodePng(endless, {});
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
        EXPECT_EQ(given, image.size());  // nothing but the image data's bytes asked for
    }
    // An ordinary picture is still read to its end chunk.
    std::string still = readFixture("rgba8.png");
    auto cut = decodePng(bytesOf(still.substr(0, imageDataEnd(still))), {});
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().text, "png: unexpected end of file");
}

TEST(Png, DamagedFilesFailWithLibpngsText) {
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {
             Case{"bad-idat-crc.png", "png: IDAT: CRC error"},
             Case{"no-iend.png", "png: unexpected end of file"},
             Case{"truncated.png", "png: unexpected end of file"},
         }) {
        // The trace puts the file's name into the message of any assertion that fails in this
        // round.
        SCOPED_TRACE(c.name);
        std::string data = readFixture(c.name);
        ASSERT_FALSE(data.empty());
        auto image = decodePng(bytesOf(data), {});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, c.text);
    }
    // The input opens with the eight-byte PNG signature, so the failure has to come from what
    // follows it. Only the prefix of the message is checked, not which error is reported.
    auto garbage = decodePng(bytesOf(std::string_view("\x89PNG\r\n\x1a\nnot chunks at all")), {});
    ASSERT_FALSE(garbage.has_value());
    EXPECT_TRUE(garbage.error().text.starts_with("png: ")) << garbage.error().text;
}

}  // namespace
}  // namespace walltint
