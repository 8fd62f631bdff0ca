// How the samples of every kind become float pixels and back: the byte kernels, through the
// getter and setter of one pixel.

#include "filters/pixel_bytes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "filters/pixel_checks.hpp"
#include "filters/pixels.hpp"
#include "support/rasters.hpp"

namespace walltint {
namespace {

// Each constant must equal the double quotient rounded once to float. The grey weights have to sum
// to exactly 1, so that white stays at full value when turned to grey.
TEST(PixelConstants, AreTheNearestFloats) {
    EXPECT_EQ(k8, static_cast<float>(1.0 / 255));
    EXPECT_EQ(k16, static_cast<float>(1.0 / 65535));
    EXPECT_EQ(kYCbCr, static_cast<float>(1.0 / 25500000));
    EXPECT_EQ(pixelBytes::grayR, 0.299f);
    EXPECT_EQ(pixelBytes::grayG, 0.587f);
    EXPECT_EQ(pixelBytes::grayB, 0.114f);
    EXPECT_EQ(pixelBytes::grayR + pixelBytes::grayG + pixelBytes::grayB, 1.0f);
}

TEST(SampleConversion, RoundsHalfUpAndSaturates) {
    struct Case {
        // The input is already on the sample scale, not in 0..1.
        float val;
        uint8_t u8;
        uint16_t u16;
    };
    // Examples: 0.002 * 255 = 0.51 becomes 1, and 1.5 * 255 = 382.5 becomes 383 in 16 bits but
    // saturates to 255 in 8. 65535.5 would round to 65536, which doesn't fit 16 bits. 3e9 is
    // beyond a 32-bit signed integer, so the limit has to apply before any such conversion; NaN
    // becomes 0.
    const Case cases[] = {
        {1.0f * 255, 255, 255},
        {0.99999994f * 255, 255, 255},
        {0.5f * 255, 128, 128},
        {0.001f * 255, 0, 0},
        {0.002f * 255, 1, 1},
        {-0.3f * 255, 0, 0},
        {1.5f * 255, 255, 383},
        {255.5f, 255, 256},
        {0.5f * 65535, 255, 32768},
        {1.0f * 65535, 255, 65535},
        {65535.5f, 255, 65535},
        {3e9f, 255, 65535},
        {-3e9f, 0, 0},
        {nan, 0, 0},
        {inf, 255, 65535},
        {-inf, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f32u8(c.val), c.u8) << c.val;
        EXPECT_EQ(f32u16(c.val), c.u16) << c.val;
    }
}

TEST(PixelGetter, ReadsSamplesOfEveryKind) {
    const float k128 = 128 * k8;
    const float k32768 = 32768 * k16;
    // 128 / 255 is about 0.50196 and 32768 / 65535 about 0.5000076, so neither middle sample reads
    // as one half. Where a case expects exactly 0.5, it comes from dividing a component by its
    // alpha, as in 64 / 128.
    ASSERT_GT(k128, 0.5f);
    ASSERT_GT(k32768, 0.5f);
    struct Case {
        const char* name;
        std::shared_ptr<Image> img;
        pixel want;
    };
    // Each picture is one pixel, away from the origin.
    const Point at{-2, 4};
    // YCbCr values are scaled by a rounded constant, so white and middle grey land one float step
    // under the values that RGB sources give.
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const float belowK128 = std::nextafter(k128, 0.0f);
    // Straight kinds keep the colour of a transparent pixel, while premultiplied kinds return all
    // zeros, as there is no alpha to divide by. In the last case green is 105828 * 128 * kYCbCr,
    // about 0.531, and the negative red and blue are clamped to 0.
    const Case cases[] = {
        {"gray 255", test::row<GrayImage>(at, {255}), {1, 1, 1, 1}},
        {"gray 128", test::row<GrayImage>(at, {128}), {k128, k128, k128, 1}},
        {"gray16 65535", test::row16<Gray16Image>(at, {65535}), {1, 1, 1, 1}},
        {"gray16 32768", test::row16<Gray16Image>(at, {32768}), {k32768, k32768, k32768, 1}},
        {"straight keeps colour of transparent",
         test::row<StraightRGBAImage>(at, {255, 0, 0, 0}),
         {1, 0, 0, 0}},
        {"straight", test::row<StraightRGBAImage>(at, {128, 255, 0, 128}), {k128, 1, 0, k128}},
        {"straight64",
         test::row16<StraightRGBA64Image>(at, {65535, 32768, 0, 0}),
         {1, k32768, 0, 0}},
        {"rgba half", test::row<RGBAImage>(at, {64, 32, 0, 128}), {0.5f, 0.25f, 0, k128}},
        {"rgba transparent", test::row<RGBAImage>(at, {200, 10, 255, 0}), {0, 0, 0, 0}},
        // One rounded reciprocal, then a product: 5 / 6 would round to 0x1.aaaaaap-1.
        {"rgba by reciprocal",
         test::row<RGBAImage>(at, {5, 0, 0, 6}),
         {0x1.aaaaacp-1f, 0, 0, 6 * k8}},
        {"rgba opaque", test::row<RGBAImage>(at, {128, 255, 0, 255}), {k128, 1, 0, 1}},
        {"rgba64 half",
         test::row16<RGBA64Image>(at, {16384, 8192, 0, 32768}),
         {0.5f, 0.25f, 0, k32768}},
        {"rgba64 transparent", test::row16<RGBA64Image>(at, {9, 65535, 1, 0}), {0, 0, 0, 0}},
        {"rgba64 opaque",
         test::row16<RGBA64Image>(at, {32768, 65535, 0, 65535}),
         {k32768, 1, 0, 1}},
        {"ycbcr white", test::ycbcrRow(at, {{255, 128, 128}}), {belowOne, belowOne, belowOne, 1}},
        {"ycbcr grey", test::ycbcrRow(at, {{128, 128, 128}}), {belowK128, belowK128, belowK128, 1}},
        {"ycbcr zero",
         test::ycbcrRow(at, {{0, 0, 0}}),
         {0, static_cast<float>((34414 + 71414) * 128) * kYCbCr, 0, 1}},
    };
    for (const Case& c : cases) {
        // The read uses image coordinates, so a getter has to subtract the raster's corner to find
        // its only pixel.
        pixel got = pixelAt(newPixelGetter(*c.img), at.X, at.Y);
        EXPECT_TRUE(sameBits(got, c.want)) << c.name << ": " << show(got) << " != " << show(c.want);
    }
}

TEST(PixelFromColor, UnpremultipliesBySixteenBitAlpha) {
    struct Case {
        Color c;
        pixel want;
    };
    // Color is premultiplied: 16384 / 32768 gives 0.5 and 32768 / 32768 gives 1. With alpha 0 the
    // whole pixel is zero, whatever the colour holds.
    const Case cases[] = {
        {{32768, 0, 0, 65535}, {32768 * k16, 0, 0, 1}},
        {{65535, 65535, 65535, 0}, {0, 0, 0, 0}},
        {{16384, 32768, 0, 32768}, {0.5f, 1, 0, 32768 * k16}},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameBits(pixelFromColor(c.c), c.want)) << show(c.want);
    // An empty palette converts to an empty list, and entries keep their order, which matters
    // because stored indices refer to positions.
    EXPECT_EQ(convertPalette({}), std::vector<pixel>{});
    EXPECT_EQ(convertPalette({{0, 0, 0, 0}, {32768, 0, 0, 65535}}),
              (std::vector<pixel>{{0, 0, 0, 0}, {32768 * k16, 0, 0, 1}}));
}

// Samples written at (1, 1) of a 3x3 image, as bytes.
template <typename Kind>
std::vector<uint8_t> written(pixel px) {
    Kind img(rect(0, 0, 3, 3));
    setPixelAt(newPixelSetter(img), 1, 1, px);
    // The middle pixel has a nonzero offset in both directions, so mistakes in row or column
    // arithmetic show. The bytes are copied out before the image is destroyed.
    const uint8_t* p = img.pix.data() + img.pixOffset(1, 1);
    return {p, p + Kind::bytesPerPixel};
}

TEST(PixelSetter, WritesSamplesOfEveryKind) {
    using Want = std::vector<uint8_t>;
    const pixel white{1, 1, 1, 1};
    // Here m is 127.5: red 127.5 is stored as 128, green 63.75 as 64 and alpha as 128.
    EXPECT_EQ(written<RGBAImage>({1, 0.5f, 0, 0.5f}), (Want{128, 64, 0, 128}));
    // Colour isn't limited to alpha: 1.5 * 127.5 = 191.25 is stored as 191 beside an alpha of 128.
    // Only the sample range clamps it.
    EXPECT_EQ(written<RGBAImage>({1.5f, 0.5f, -0.2f, 0.5f}), (Want{191, 64, 0, 128}));
    // Colour is scaled by m = a * 255 formed first; (r * a) * 255 would give 25 and 46241.
    EXPECT_EQ(written<RGBAImage>({0.16f, 0, 0, 0.625f}), (Want{26, 0, 0, 159}));
    // 16-bit samples are stored high byte first, so 32768 is 128, 0 and 16384 is 64, 0.
    EXPECT_EQ(written<RGBA64Image>({1, 0.5f, 0, 0.5f}), (Want{128, 0, 64, 0, 0, 0, 128, 0}));
    EXPECT_EQ(written<RGBA64Image>({0.72f, 0, 0, 0.98f}),
              (Want{0xb4, 0xa2, 0, 0, 0, 0, 0xfa, 0xe0}));
    // Straight kinds store colour without scaling it, so it survives an alpha of 0; a NaN channel
    // is written as 0.
    EXPECT_EQ(written<StraightRGBAImage>({1, 0.5f, nan, 0}), (Want{255, 128, 0, 0}));
    EXPECT_EQ(written<StraightRGBA64Image>({1, 0.5f, -inf, inf}),
              (Want{255, 255, 128, 0, 0, 0, 255, 255}));
    // The weights show directly: 0.299 * 255 = 76.2, 0.587 * 255 = 149.7 and 0.114 * 255 = 29.1.
    EXPECT_EQ(written<GrayImage>({1, 0, 0, 1}), Want{76});
    EXPECT_EQ(written<GrayImage>({0, 1, 0, 1}), Want{150});
    EXPECT_EQ(written<GrayImage>({0, 0, 1, 1}), Want{29});
    EXPECT_EQ(written<GrayImage>(white), Want{255});
    // The red and green terms are summed first; summing green and blue first would give 76.
    EXPECT_EQ(written<GrayImage>({0.04f, 0.38f, 0.57f, 1}), Want{77});
    // Grey has no alpha sample, so alpha scales the value instead: 127.5 is stored as 128.
    EXPECT_EQ(written<GrayImage>({1, 1, 1, 0.5f}), Want{128});
    EXPECT_EQ(written<Gray16Image>(white), (Want{255, 255}));
}

// Distance is the sum of squared differences over all four channels. Grey is 0.75 from both black
// and white, so the first entry wins. The pixel 1, 1, 1, 0 is 4 from black but 3 from clear, so
// alpha counts like a colour. An empty palette gives 0.
TEST(PaletteIndex, PicksNearestWithLowestIndexOnTies) {
    const pixel black{0, 0, 0, 1};
    const pixel white{1, 1, 1, 1};
    const pixel clear{0, 0, 0, 0};
    const pixel grey{0.5f, 0.5f, 0.5f, 1};
    // The search stops at the first entry this close, so an exact match later in the palette isn't
    // reached. Just outside that limit the search goes on and finds it.
    const pixel nearGrey{0.5f + 1e-5f, 0.5f, 0.5f, 1};  // 1e-10 from grey, inside the early return
    const pixel aside{0.5f + 1.1e-5f, 0.5f, 0.5f, 1};   // 1.2e-10 from grey, outside it
    struct Case {
        std::vector<pixel> pal;
        pixel px;
        int64_t want;
    };
    const Case cases[] = {
        {{}, grey, 0},
        {{black, white}, {0.6f, 0.6f, 0.6f, 1}, 1},
        {{black, white}, grey, 0},
        {{black, clear}, {1, 1, 1, 0}, 1},
        {{grey, white, grey}, grey, 0},
        {{white, grey, black, grey}, grey, 1},
        {{nearGrey, grey}, grey, 0},
        {{aside, grey}, grey, 1},
        // Nothing at distance 4 or more replaces the first entry.
        {{{2, 2, 2, 2}, {1, 1, 1, 1}}, clear, 0},
        {{{3, 3, 3, 3}, {1, 1, 1, 1.01f}}, clear, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPaletteIndex(c.pal, c.px), c.want) << show(c.px);
    }
}

TEST(PixelSetter, WritesNearestPaletteIndexOfClampedPixel) {
    PalettedImage img(rect(0, 0, 4, 1), {{0, 0, 0, 65535}, {0, 0, 0, 0}, {65535, 0, 0, 65535}});
    pixelSetter s = newPixelSetter(img);
    // Clear and red are both at distance 3, so the lower index, 1, is stored.
    setPixelAt(s, 0, 0, {1, 1, 1, 0});
    // Clamping gives 1, 0, 0, 1, which is exactly the red entry. With all channels NaN the pixel
    // becomes zeros and matches the clear entry.
    setPixelAt(s, 1, 0, {3, -1, nan, 7});
    setPixelAt(s, 2, 0, {nan, nan, nan, nan});
    setPixelAt(s, 3, 0, {0.1f, 0, 0, 1});
    EXPECT_THAT(std::vector<uint8_t>(img.pix.data(), img.pix.data() + 4),
                testing::ElementsAre(1, 2, 1, 0));
}

TEST(PixelSetter, SearchesOnlyStorableEntriesOfLongPalettes) {
    std::vector<Color> palette(300, Color{0, 0, 0, 65535});
    // Exact white sits at an index that doesn't fit a byte; stored anyway it would wrap to 280 -
    // 256 = 24, a black entry. The search must settle for the nearest colour among the first 256.
    palette[280] = Color{65535, 65535, 65535, 65535};
    palette[100] = Color{60000, 60000, 60000, 65535};
    PalettedImage img(rect(0, 0, 1, 1), palette);
    setPixelAt(newPixelSetter(img), 0, 0, {1, 1, 1, 1});
    EXPECT_EQ(img.pix[0], 100);
}

// expectRoundTripInto reads every pixel of img and writes it into out, a fresh image of the
// same kind, which must then hold the same bytes.
template <typename Kind>
void expectRoundTripInto(const Kind& img, Kind& out) {
    pixelGetter g = newPixelGetter(img);
    pixelSetter s = newPixelSetter(out);
    // Both rasters share one rectangle, so the same coordinates address the source and the copy,
    // also when the corner isn't the origin.
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y) {
        for (int64_t x = img.rect.Min.X; x < img.rect.Max.X; ++x)
            setPixelAt(s, x, y, pixelAt(g, x, y));
    }
    for (std::size_t i = 0; i < img.pix.size(); ++i) {
        // A failed ASSERT returns from this helper only, so the remaining kinds are still checked.
        ASSERT_EQ(out.pix[i], img.pix[i]) << "kind " << int{g.it} << " byte " << i;
    }
}

template <typename Kind>
void expectRoundTrip(const Kind& img) {
    Kind out(img.rect);
    expectRoundTripInto(img, out);
}

// A paletted copy needs the source's palette at construction. Overload resolution prefers this
// plain function to the template for that kind.
void expectRoundTrip(const PalettedImage& img) {
    PalettedImage out(img.rect, img.palette);
    expectRoundTripInto(img, out);
}

TEST(PixelRoundTrip, EverySampleComesBackUnchanged) {
    // Each channel runs through every value: multiplying by an odd number permutes them.
    StraightRGBAImage straight8(rect(0, 0, 16, 16));
    GrayImage gray8(rect(0, 0, 16, 16));
    for (std::size_t i = 0; i < 256; ++i) {
        for (std::size_t c = 0; c < 4; ++c) straight8.pix[i * 4 + c] = uint8_t(i * (2 * c + 1));
        gray8.pix[i] = static_cast<uint8_t>(i);
    }
    // Both rectangles hold 256 * 256 pixels, one for each 16-bit value, and lie away from the
    // origin.
    StraightRGBA64Image straight16(rect(-5, 0, 251, 256));
    Gray16Image gray16(rect(0, 7, 256, 263));
    for (std::size_t i = 0; i < 65536; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            store16(straight16.pix.data() + i * 8 + c * 2, uint16_t(i * (2 * c + 1)));
        }
        store16(gray16.pix.data() + i * 2, static_cast<uint16_t>(i));
    }
    // Every premultiplied pair (component, alpha) with component <= alpha.
    RGBAImage premultiplied(rect(0, 0, 256, 256));
    for (std::size_t a = 0; a < 256; ++a) {
        // A component above its alpha isn't a premultiplied colour, and at alpha 0 only zero can
        // come back. The second component, a - c, and the third, c / 2, also stay within alpha.
        for (std::size_t c = 0; c <= a; ++c) {
            uint8_t* p = premultiplied.pix.data() + premultiplied.pixOffset(int64_t(c), int64_t(a));
            p[0] = uint8_t(c), p[1] = uint8_t(a - c), p[2] = uint8_t(c / 2), p[3] = uint8_t(a);
        }
    }
    std::vector<Color> palette;
    // The 256 reds are all different, so each pixel has one exact entry and its index can return
    // unchanged.
    for (uint32_t i = 0; i < 256; ++i) palette.push_back({uint16_t(i * 257), 0, 0, 65535});
    PalettedImage paletted(rect(0, 0, 16, 16), palette);
    // Indices run backwards so that an index differs from its pixel's position.
    for (std::size_t i = 0; i < 256; ++i) paletted.pix[i] = static_cast<uint8_t>(255 - i);

    expectRoundTrip(straight8);
    expectRoundTrip(gray8);
    expectRoundTrip(straight16);
    expectRoundTrip(gray16);
    expectRoundTrip(premultiplied);
    expectRoundTrip(paletted);
}

}  // namespace
}  // namespace walltint
