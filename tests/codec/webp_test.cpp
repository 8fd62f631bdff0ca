#include "codec/webp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "support/fixture_cases.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/straight_pixels.hpp"

namespace walltint {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

class WebpFixture : public FixtureTest {};

// Lossy and lossless files, with and without alpha, and animations give their kind, holding
// the pixels dwebp reads.
TEST_P(WebpFixture, GivesItsKindWithTheReferencePixels) {
    std::string name = GetParam().name;
    std::string data = readFixture(name + ".webp");
    ASSERT_FALSE(data.empty());
    auto decoded = decodeWebp(bytesOf(data), {});
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    const Image& img = **decoded;
    ASSERT_EQ(typeid(img), GetParam().kind) << typeid(img).name();
    ASSERT_EQ(img.bounds(), GetParam().bounds);
    std::string ref = readFixture(name + ".rgba");
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(img.bounds().dx() * img.bounds().dy() * 4));
    EXPECT_EQ(test::straightPixels(img), ref);
}

const FixtureCase webpCases[] = {
    {"lossy", typeid(RGBAImage)},
    {"lossless", typeid(RGBAImage)},
    {"alpha-lossy", typeid(StraightRGBAImage)},
    {"alpha-lossless", typeid(StraightRGBAImage)},
    // The first frame alone, which covers the canvas; img2webp marks its animations as
    // having alpha.
    {"animated", typeid(StraightRGBAImage)},
    // The first frame inside a larger canvas, transparent around it.
    {"animated-offset", typeid(StraightRGBAImage), rect(0, 0, 21, 17)},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, WebpFixture, testing::ValuesIn(webpCases), fixtureCaseName);

void put24(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 24; shift += 8) out += static_cast<char>(v >> shift);
}
void put32(std::string& out, uint32_t v) {
    put24(out, v);
    out += static_cast<char>(v >> 24);
}

std::string chunk(std::string_view tag, std::string_view payload, uint32_t size) {
    std::string out(tag);
    put32(out, size);
    out += payload;
    if (payload.size() % 2 == 1) out += '\0';
    return out;
}
std::string chunk(std::string_view tag, std::string_view payload) {
    return chunk(tag, payload, static_cast<uint32_t>(payload.size()));
}

std::string riff(std::string_view chunks) {
    std::string out = "RIFF";
    put32(out, static_cast<uint32_t>(4 + chunks.size()));
    return out + "WEBP" + std::string(chunks);
}

// animation is the start of an animated file on a canvas of width x height, its header
// saying it has alpha unless told otherwise.
std::string animation(uint32_t width, uint32_t height, bool alpha = true) {
    std::string extended = (alpha ? "\x12\0\0\0"s : "\x02\0\0\0"s);
    put24(extended, width - 1);
    put24(extended, height - 1);
    return chunk("VP8X", extended) + chunk("ANIM", "\0\0\0\0\0\0"s);
}

// frame is an animation frame at (x, y) of width x height holding chunks.
std::string frame(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                  std::string_view chunks) {
    std::string header;
    put24(header, x / 2);
    put24(header, y / 2);
    put24(header, width - 1);
    put24(header, height - 1);
    put24(header, 100);
    header += '\0';
    return chunk("ANMF", header + std::string(chunks));
}

// losslessChunk is the lossless fixture's bitstream chunk, a 17 x 13 picture.
std::string losslessChunk() {
    return readFixture("lossless.webp").substr(12);
}

TEST(Webp, DamagedTruncatedAndHostileFilesFail) {
    struct Case {
        const char* what;
        std::string file;
        std::string text;
    };
    const std::string lossy = readFixture("lossy.webp");
    const Case cases[] = {
        {"truncated", readFixture("truncated.webp"), "webp: truncated file"},
        {"damaged", readFixture("damaged.webp"), "webp: damaged data"},
        // The RIFF size bounds the read: the bitstream ends past it.
        {"RIFF size short of the picture", lossy.substr(0, 4) + "\x40\0\0\0"s + lossy.substr(8),
         "webp: damaged data"},
        {"no WEBP form", "RIFF\x04\0\0\0WAVE"s, "webp: not a WebP file"},
        {"frame outside the canvas", riff(animation(20, 20) + frame(4, 0, 17, 13, losslessChunk())),
         "webp: frame outside the canvas"},
        {"frame of another size than its bitstream",
         riff(animation(20, 20) + frame(0, 0, 16, 13, losslessChunk())), "webp: damaged data"},
        {"animation without frames", riff(animation(20, 20)), "webp: truncated file"},
        // The RIFF size bounds the read: a frame after it is not the file's.
        {"frame past the RIFF size", riff(animation(20, 20)) + frame(0, 0, 17, 13, losslessChunk()),
         "webp: truncated file"},
        // A frame declared to hold 4 GiB is read only as far as the file goes.
        {"frame larger than the file",
         riff(animation(20, 20) + chunk("ANMF", std::string(16, '\0'), 0xfffffff0)).substr(0, 80),
         "webp: truncated file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        auto image = decodeWebp(bytesOf(c.file), {});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, c.text);
    }
}

// Chunks before the first frame that the decoder does not know are skipped, each with the pad
// byte that follows an odd size.
TEST(Webp, UnknownChunksBeforeTheFirstFrameAreSkippedWithTheirPad) {
    const std::string animated = readFixture("animated.webp");
    ASSERT_TRUE(animated.compare(12, 4, "VP8X") == 0);
    const std::size_t afterExtended = 12 + 8 + 10;
    for (std::string_view payload : {"odd"sv, "even"sv}) {
        SCOPED_TRACE(payload);
        std::string file = riff(animated.substr(12, afterExtended - 12) + chunk("XTRA", payload) +
                                animated.substr(afterExtended));
        auto image = decodeWebp(bytesOf(file), {});
        ASSERT_TRUE(image.has_value()) << image.error().text;
        EXPECT_EQ(test::straightPixels(**image), readFixture("animated.rgba"));
    }
}

// A first frame short of its canvas leaves the rest transparent, though the header says the
// animation has no alpha.
TEST(Webp, FrameShortOfItsCanvasIsTransparentAround) {
    std::string file = riff(animation(21, 17, false) + frame(2, 2, 17, 13, losslessChunk()));
    auto image = decodeWebp(bytesOf(file), {});
    ASSERT_TRUE(image.has_value()) << image.error().text;
    ASSERT_NE(dynamic_cast<const StraightRGBAImage*>(image->get()), nullptr);
    EXPECT_EQ(test::straightPixels(**image), readFixture("animated-offset.rgba"));
}

// flatLossless is a lossless file of width x height pixels of one colour, its header saying
// whether it has alpha: five prefix codes of one symbol each, so every pixel takes no bits.
std::string flatLossless(int width, int height, bool alphaHint, std::array<uint8_t, 4> argb) {
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint64_t value, int n) {
        bits |= value << count;
        count += n;
    };
    put(width - 1, 14);
    put(height - 1, 14);
    put(alphaHint, 1);
    put(0, 3);  // version
    put(0, 3);  // no transform, colour cache or meta prefix codes
    std::string stream = "\x2f";
    for (uint8_t symbol : {argb[2], argb[1], argb[3], argb[0], uint8_t{0}}) {
        put(0b101, 3);  // a simple code of one symbol of 8 bits
        put(symbol, 8);
        for (; count >= 8; count -= 8, bits >>= 8) stream += static_cast<char>(bits);
    }
    for (; count > 0; count -= 8, bits >>= 8) stream += static_cast<char>(bits);
    return riff(chunk("VP8L", stream));
}

// A picture whose header says it is opaque gets the opaque kind, whose colour never exceeds
// its alpha even where the samples belie the header: they are kept premultiplied.
TEST(Webp, OpaqueKindStaysPremultipliedWhateverTheSamples) {
    std::string honest = flatLossless(3, 2, false, {255, 200, 100, 50});
    auto opaque = decodeWebp(bytesOf(honest), {});
    ASSERT_TRUE(opaque.has_value()) << opaque.error().text;
    ASSERT_NE(dynamic_cast<const RGBAImage*>(opaque->get()), nullptr);
    std::string pixels;
    for (int i = 0; i < 6; ++i) pixels += "\xc8\x64\x32\xff";
    EXPECT_EQ(test::straightPixels(**opaque), pixels);
    std::string lying = flatLossless(3, 2, false, {128, 200, 100, 50});
    auto image = decodeWebp(bytesOf(lying), {});
    ASSERT_TRUE(image.has_value()) << image.error().text;
    auto* rgba = dynamic_cast<const RGBAImage*>(image->get());
    ASSERT_NE(rgba, nullptr);
    const uint8_t* p = rgba->pix.data();
    EXPECT_EQ(p[3], 128);
    EXPECT_LE(p[0], p[3]);
    EXPECT_LE(p[1], p[3]);
    EXPECT_LE(p[2], p[3]);
}

// The canvas an animation declares is checked with what tint adds before it is allocated.
TEST(Webp, HugeCanvasIsRefusedNotAllocated) {
    // A mebibyte a pixel for the tint, more than any machine has for this canvas.
    const CallerMemory greedy{.perPixel = 1 << 20};
    std::string file = riff(animation(30000, 30000) + frame(0, 0, 17, 13, losslessChunk()));
    auto image = decodeWebp(bytesOf(file), greedy);
    ASSERT_FALSE(image.has_value());
    EXPECT_TRUE(image.error().text.starts_with("webp: image too large: 30000x30000 needs"))
        << image.error().text;
}

}  // namespace
}  // namespace walltint
