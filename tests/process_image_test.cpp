#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "filters/chain.hpp"
#include "image.hpp"
#include "support/rasters.hpp"
#include "support/tint_settings.hpp"

namespace walltint {
namespace {

// The expected bytes below are worked out by hand from the colour formulas (premultiplied
// 8-bit output, full-range BT.601 for YCbCr, ink subtraction for CMYK), not by the engine.

using Bytes8 = std::vector<uint8_t>;

// Kinds are built at an origin away from (0, 0); the tint always starts its result there.

constexpr Point origin{5, 7};

template <class Kind>
std::shared_ptr<Image> packed(const Bytes8& pix) {
    return test::row<Kind>(origin, pix);
}

template <class Kind>
std::shared_ptr<Image> packed16(const std::vector<uint16_t>& samples) {
    return test::row16<Kind>(origin, samples);
}

std::shared_ptr<Image> paletted() {
    std::vector<Color> palette = {{65535, 0, 0, 65535}, {32768, 32768, 32768, 32768}, {}};
    auto img = std::make_shared<PalettedImage>(rect(origin.X, origin.Y, origin.X + 3, origin.Y + 1),
                                               palette);
    for (uint8_t i = 0; i < 3; ++i) img->pix[i] = i;
    return img;
}

using test::tintSettings;

Bytes8 tint(const Image& src, const ImageFilters& filters) {
    Config config = test::configWith(filters);
    config.Root = "/unused";
    std::unique_ptr<RGBAImage> out = processImage(borrowed(src), config);
    Rect b = src.bounds();
    EXPECT_EQ(out->bounds(), rect(0, 0, b.dx(), b.dy()));
    return Bytes8(out->pix.data(), out->pix.data() + out->pix.size());
}

struct Case {
    std::string name;
    std::shared_ptr<Image> src;
    Bytes8 expected;
};

TEST(ProcessImage, NeutralTintKeepsEveryKindsColours) {
    const Case cases[] = {
        {"rgba",
         packed<RGBAImage>({10, 20, 30, 255, 64, 32, 0, 128, 0, 0, 0, 0, 200, 100, 50, 200}),
         {10, 20, 30, 255, 64, 32, 0, 128, 0, 0, 0, 0, 200, 100, 50, 200}},
        // 128 * 128 / 255 = 64.25; a transparent pixel loses its colour.
        {"straight rgba",
         packed<StraightRGBAImage>({255, 128, 0, 128, 10, 20, 30, 255, 255, 0, 0, 0}),
         {128, 64, 0, 128, 10, 20, 30, 255, 0, 0, 0, 0}},
        {"gray",
         packed<GrayImage>({0, 77, 255}),
         {0, 0, 0, 255, 77, 77, 77, 255, 255, 255, 255, 255}},
        // 1000 / 257 = 3.89.
        {"gray16",
         packed16<Gray16Image>({0x8080, 65535, 1000}),
         {128, 128, 128, 255, 255, 255, 255, 255, 4, 4, 4, 255}},
        // 32768 / 257 = 127.5019.
        {"rgba64",
         packed16<RGBA64Image>({65535, 32768, 0, 65535, 0x8080, 0, 0, 0x8080}),
         {255, 128, 0, 255, 128, 0, 0, 128}},
        {"straight rgba64", packed16<StraightRGBA64Image>({65535, 0, 0, 32768}), {128, 0, 0, 128}},
        {"paletted", paletted(), {255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0}},
        // (100, 90, 200): R = 100 + 1.402 * 72 = 200.94, G = 100 + 0.34414 * 38 - 0.71414 * 72
        // = 61.66, B = 100 - 1.772 * 38 = 32.66. (250, 128, 250): R = 421 clamps to 255,
        // G = 250 - 0.71414 * 122 = 162.87.
        {"ycbcr",
         test::ycbcrRow(origin, {{100, 90, 200}, {128, 128, 128}, {250, 128, 250}}),
         {201, 62, 33, 255, 128, 128, 128, 255, 255, 163, 250, 255}},
        // 255 - ink, times (255 - black) / 255: 128 magenta leaves 127 of green.
        {"cmyk",
         packed<CMYKImage>({0, 0, 0, 0, 255, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 255}),
         {255, 255, 255, 255, 0, 255, 255, 255, 255, 127, 255, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tint(*c.src, tintSettings(0, 0, 0, 0, 1)), c.expected) << c.name;
        // Without strength the hue and saturation do nothing.
        EXPECT_EQ(tint(*c.src, tintSettings(123, 45, 0, 0, 1)), c.expected) << c.name;
    }
}

TEST(ProcessImage, AppliesEachSetting) {
    auto rgba = packed<RGBAImage>({255, 254, 0, 255, 128, 64, 0, 128, 60, 120, 180, 255});
    auto straight =
        packed<StraightRGBAImage>({200, 100, 50, 255, 10, 250, 90, 255, 255, 0, 0, 128});
    auto gray = packed<GrayImage>({0, 90, 255});
    struct Setting {
        std::string name;
        const Image& src;
        ImageFilters filters;
        Bytes8 expected;
    };
    const Setting cases[] = {
        // No settings at all: gamma's floor raises every value to the power 100000, so
        // anything below full intensity turns black.
        {"zero",
         *rgba,
         tintSettings(0, 0, 0, 0, 0),
         {255, 0, 0, 255, 128, 0, 0, 128, 0, 0, 0, 255}},
        {"zero gray",
         *gray,
         tintSettings(0, 0, 0, 0, 0),
         {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"flat",
         *gray,
         tintSettings(0, 0, 0, -100, 1),
         {128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255}},
        {"flatter",
         *gray,
         tintSettings(0, 0, 0, -500, 1),
         {128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255}},
        // Lightness (max + min) / 2: 125, 130 and, for half-transparent red, 0.5 of alpha 128.
        {"grey",
         *straight,
         tintSettings(40, 0, 100, 0, 1),
         {125, 125, 125, 255, 130, 130, 130, 255, 64, 64, 64, 128}},
        {"grey beyond 100",
         *straight,
         tintSettings(40, -20, 250, 0, 1),
         {125, 125, 125, 255, 130, 130, 130, 255, 64, 64, 64, 128}},
        // Pure red turned green at full strength and saturation, then steepened.
        {"green",
         *straight,
         tintSettings(120, 100, 100, 100, 1),
         {0, 255, 0, 255, 0, 255, 0, 255, 0, 128, 0, 128}},
        // A gamma beyond the float range has exponent 0: every colour at full intensity.
        {"infinite gamma",
         *rgba,
         tintSettings(0, 0, 0, 0, 1e300),
         {255, 255, 255, 255, 128, 128, 128, 128, 255, 255, 255, 255}},
    };
    for (const Setting& c : cases) EXPECT_EQ(tint(c.src, c.filters), c.expected) << c.name;
}

TEST(ProcessImage, LargePicturesUseTheGammaTableWithTheSameResult) {
    // 256 x 256 pixels read the gamma from a table, one row of 256 calls it directly; both
    // give 255 * sqrt(v / 255) for grey v.
    for (int64_t rows : {1, 256}) {
        auto img = std::make_shared<GrayImage>(rect(0, 0, 256, rows));
        for (std::size_t i = 0; i < img->pix.size(); ++i)
            img->pix[i] = static_cast<uint8_t>(i % 256);
        Bytes8 out = tint(*img, tintSettings(0, 0, 0, 0, 2));
        for (std::size_t i = 0; i < img->pix.size(); ++i) {
            auto v = static_cast<uint8_t>(std::lround(255 * std::sqrt((i % 256) / 255.0)));
            ASSERT_EQ(out[4 * i], v) << rows << " rows, pixel " << i;
            ASSERT_EQ(out[4 * i + 3], 255);
        }
    }
}

}  // namespace
}  // namespace walltint
