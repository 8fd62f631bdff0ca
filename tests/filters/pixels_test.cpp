#include "filters/pixels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/pixel_bytes.hpp"
#include "reference_pixels.hpp"
#include "support/rasters.hpp"

namespace walltint {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// sameBits compares pixels bit for bit, so NaN and negative zero count too.
bool sameBits(const pixel& x, const pixel& y) {
    return std::memcmp(&x, &y, sizeof(pixel)) == 0;
}

std::string show(pixel p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
           ", " + std::to_string(p.a) + ")";
}

// ColorGrid is a drawable kind the engine does not know: it keeps the colours it is given and
// records every store.
struct ColorGrid final : DrawableImage {
    Rect rect;
    std::vector<Color> cells;
    std::vector<std::pair<Point, Color>> stores;

    explicit ColorGrid(Rect r) : rect(r), cells(static_cast<std::size_t>(r.dx() * r.dy())) {}
    Rect bounds() const override { return rect; }
    Color at(int64_t x, int64_t y) const override { return cells[index(x, y)]; }
    void set(int64_t x, int64_t y, Color c) override {
        stores.push_back({{x, y}, c});
        cells[index(x, y)] = c;
    }
    std::size_t index(int64_t x, int64_t y) const {
        return static_cast<std::size_t>((y - rect.Min.Y) * rect.dx() + (x - rect.Min.X));
    }
};

// drawable is img as a raster the setter can write, or null for a kind only read.
DrawableImage* drawable(Image& img) {
    return dynamic_cast<DrawableImage*>(&img);
}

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
        float val;
        uint8_t u8;
        uint16_t u16;
    };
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

TEST(PixelGetterAndSetter, ResolveOnlyExactKinds) {
    const std::pair<std::string_view, imageType> tags[] = {
        {"rgba", itRGBA},         {"straight rgba", itStraightRGBA},
        {"rgba64", itRGBA64},     {"straight rgba64", itStraightRGBA64},
        {"gray", itGray},         {"gray16", itGray16},
        {"paletted", itPaletted}, {"ycbcr 4:2:0", itYCbCr},
        {"cmyk", itGeneric},
    };
    Rect r = rect(1, 2, 3, 4);
    for (auto [name, it] : tags) {
        test::Scrambled samples(1);
        std::unique_ptr<Image> img = test::kindNamed(name).make(r, samples, 0);
        pixelGetter getter = newPixelGetter(*img);
        EXPECT_EQ(getter.it, it) << name;
        EXPECT_EQ(getter.image, img.get()) << name;
        EXPECT_EQ(getter.bounds, r) << name;
        if (DrawableImage* dst = drawable(*img)) {
            pixelSetter setter = newPixelSetter(*dst);
            EXPECT_EQ(setter.it, it) << name;
            EXPECT_EQ(setter.image, dst) << name;
            EXPECT_EQ(setter.bounds, r) << name;
        }
    }
    ColorGrid grid(r);
    EXPECT_EQ(newPixelGetter(grid).it, itGeneric);
    EXPECT_EQ(newPixelSetter(grid).it, itGeneric);
    EXPECT_EQ(newPixelSetter(grid).image, &grid);
}

TEST(PixelGetterAndSetter, ConvertThePalette) {
    PalettedImage paletted(rect(0, 0, 1, 1), {Color{0, 0, 0, 0xffff}, Color{0x8000, 0, 0, 0x8000}});
    const std::vector<pixel> converted{{0, 0, 0, 1}, {1, 0, 0, 0x8000 * k16}};
    EXPECT_EQ(newPixelGetter(paletted).palette, converted);
    EXPECT_EQ(newPixelSetter(paletted).palette, converted);
}

TEST(PixelGetter, ReadsSamplesOfEveryKind) {
    const float k128 = 128 * k8;
    const float k32768 = 32768 * k16;
    ASSERT_GT(k128, 0.5f);
    ASSERT_GT(k32768, 0.5f);
    struct Case {
        const char* name;
        std::shared_ptr<Image> img;
        pixel want;
    };
    // Each picture is one pixel, away from the origin.
    const Point at{-2, 4};
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const float belowK128 = std::nextafter(k128, 0.0f);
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
        pixel got = newPixelGetter(*c.img).getPixel(at.X, at.Y);
        EXPECT_TRUE(sameBits(got, c.want)) << c.name << ": " << show(got) << " != " << show(c.want);
    }
}

TEST(PixelFromColor, UnpremultipliesBySixteenBitAlpha) {
    struct Case {
        Color c;
        pixel want;
    };
    const Case cases[] = {
        {{32768, 0, 0, 65535}, {32768 * k16, 0, 0, 1}},
        {{65535, 65535, 65535, 0}, {0, 0, 0, 0}},
        {{16384, 32768, 0, 32768}, {0.5f, 1, 0, 32768 * k16}},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameBits(pixelFromColor(c.c), c.want)) << show(c.want);
    EXPECT_EQ(convertPalette({}), std::vector<pixel>{});
    EXPECT_EQ(convertPalette({{0, 0, 0, 0}, {32768, 0, 0, 65535}}),
              (std::vector<pixel>{{0, 0, 0, 0}, {32768 * k16, 0, 0, 1}}));
}

// fillChroma gives every chroma sample its own Cb value and Y 128, Cr 128.
YCbCrImage chromaProbe(Rect r, SubsampleRatio ratio) {
    YCbCrImage img(r, ratio);
    std::memset(img.Y.data(), 128, img.Y.size());
    std::memset(img.Cr.data(), 128, img.Cr.size());
    for (std::size_t i = 0; i < img.Cb.size(); ++i) img.Cb[i] = static_cast<uint8_t>(i * 37 + 11);
    return img;
}

pixel chromaPixel(const YCbCrImage& img, int64_t index) {
    return pixelBytes::readYCbCr(128, img.Cb[static_cast<std::size_t>(index)], 128);
}

TEST(PixelGetter, FindsChromaOf420) {
    YCbCrImage img = chromaProbe(rect(0, 0, 6, 4), SubsampleRatio::r420);
    pixelGetter g = newPixelGetter(img);
    struct Case {
        int64_t x, y, index;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 0},
        {0, 1, 0},
        {1, 1, 0},
        {2, 0, 1},
        {2, 2, 1 + img.cStride},
        {5, 3, 2 + img.cStride},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.getPixel(c.x, c.y), chromaPixel(img, c.index)) << c.x << "," << c.y;
    }
}

TEST(PixelGetter, FindsChromaOfEveryRatioAwayFromOrigin) {
    // 6 is no ratio of the enumeration and reads as 4:4:4.
    for (int ratio = 0; ratio <= 6; ++ratio) {
        YCbCrImage img = chromaProbe(rect(3, 5, 14, 12), static_cast<SubsampleRatio>(ratio));
        pixelGetter g = newPixelGetter(img);
        for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y) {
            for (int64_t x = img.rect.Min.X; x < img.rect.Max.X; ++x) {
                ASSERT_EQ(g.getPixel(x, y), chromaPixel(img, img.cOffset(x, y)))
                    << "ratio " << ratio << " at " << x << "," << y;
            }
        }
    }
}

TEST(PixelGetter, ReadsPaletteSnapshot) {
    PalettedImage img(rect(0, 0, 4, 1), {{65535, 0, 0, 65535}, {0, 65535, 0, 0}});
    img.pix[0] = 0, img.pix[1] = 1, img.pix[2] = 2, img.pix[3] = 255;
    pixelGetter g = newPixelGetter(img);
    img.palette[0] = Color{0, 0, 65535, 65535};
    EXPECT_EQ(g.getPixel(0, 0), (pixel{1, 0, 0, 1}));
    EXPECT_EQ(g.getPixel(1, 0), (pixel{0, 0, 0, 0}));
    // Indices past the palette read as transparent black.
    EXPECT_EQ(g.getPixel(2, 0), (pixel{0, 0, 0, 0}));
    EXPECT_EQ(g.getPixel(3, 0), (pixel{0, 0, 0, 0}));
}

TEST(PixelGetter, ReadsOtherKindsThroughTheirColours) {
    test::Scrambled samples(7);
    std::unique_ptr<Image> cmyk = test::cmykFrom(rect(0, 0, 8, 8), samples, 0);
    pixelGetter g = newPixelGetter(*cmyk);
    for (int64_t y = 0; y < 8; ++y) {
        for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(g.getPixel(x, y), pixelFromColor(cmyk->at(x, y)));
    }
}

// Samples written at (1, 1) of a 3x3 image, as bytes.
template <typename Kind>
std::vector<uint8_t> written(pixel px) {
    Kind img(rect(0, 0, 3, 3));
    newPixelSetter(img).setPixel(1, 1, px);
    const uint8_t* p = img.pix.data() + img.pixOffset(1, 1);
    return {p, p + Kind::bytesPerPixel};
}

TEST(PixelSetter, WritesSamplesOfEveryKind) {
    using Want = std::vector<uint8_t>;
    const pixel white{1, 1, 1, 1};
    EXPECT_EQ(written<RGBAImage>({1, 0.5f, 0, 0.5f}), (Want{128, 64, 0, 128}));
    EXPECT_EQ(written<RGBAImage>({1.5f, 0.5f, -0.2f, 0.5f}), (Want{191, 64, 0, 128}));
    // Colour is scaled by m = a * 255 formed first; (r * a) * 255 would give 25 and 46241.
    EXPECT_EQ(written<RGBAImage>({0.16f, 0, 0, 0.625f}), (Want{26, 0, 0, 159}));
    EXPECT_EQ(written<RGBA64Image>({1, 0.5f, 0, 0.5f}), (Want{128, 0, 64, 0, 0, 0, 128, 0}));
    EXPECT_EQ(written<RGBA64Image>({0.72f, 0, 0, 0.98f}),
              (Want{0xb4, 0xa2, 0, 0, 0, 0, 0xfa, 0xe0}));
    EXPECT_EQ(written<StraightRGBAImage>({1, 0.5f, nan, 0}), (Want{255, 128, 0, 0}));
    EXPECT_EQ(written<StraightRGBA64Image>({1, 0.5f, -inf, inf}),
              (Want{255, 255, 128, 0, 0, 0, 255, 255}));
    EXPECT_EQ(written<GrayImage>({1, 0, 0, 1}), Want{76});
    EXPECT_EQ(written<GrayImage>({0, 1, 0, 1}), Want{150});
    EXPECT_EQ(written<GrayImage>({0, 0, 1, 1}), Want{29});
    EXPECT_EQ(written<GrayImage>(white), Want{255});
    // The red and green terms are summed first; summing green and blue first would give 76.
    EXPECT_EQ(written<GrayImage>({0.04f, 0.38f, 0.57f, 1}), Want{77});
    EXPECT_EQ(written<GrayImage>({1, 1, 1, 0.5f}), Want{128});
    EXPECT_EQ(written<Gray16Image>(white), (Want{255, 255}));
}

TEST(PixelSetter, HandsOtherKindsPremultipliedColours) {
    ColorGrid grid(rect(0, 0, 2, 1));
    pixelSetter s = newPixelSetter(grid);
    s.setPixel(0, 0, {1, 0.5f, 0, 0.5f});
    s.setPixel(1, 0, {2, -1, nan, 1});
    using Store = std::pair<Point, Color>;
    EXPECT_THAT(grid.stores, testing::ElementsAre(Store{{0, 0}, {32768, 16384, 0, 32768}},
                                                  Store{{1, 0}, {65535, 0, 0, 65535}}));
}

TEST(PixelSetter, DropsPointsOutsideBounds) {
    Rect r = rect(2, 3, 5, 6);
    constexpr int64_t far = std::numeric_limits<int64_t>::max();
    const Point outside[] = {{5, 4}, {3, 2}, {1, 4}, {3, 6}, {-100, -100}, {far, 4}, {-far - 1, 4}};
    const pixel white{1, 1, 1, 1};
    for (const test::RasterKind& kind : test::rasterKinds) {
        test::Scrambled samples(3);
        std::unique_ptr<Image> img = kind.make(r, samples, 2);
        DrawableImage* dst = drawable(*img);
        if (!dst) continue;
        std::vector<uint8_t> before = test::sampleBytes(*img);
        pixelSetter s = newPixelSetter(*dst);
        for (Point p : outside) s.setPixel(p.X, p.Y, white);
        s.setRow(-10, 4, std::vector<pixel>(12, white));
        s.setRow(5, 4, std::vector<pixel>(3, white));
        s.setRow(2, 6, std::vector<pixel>(3, white));
        s.setRow(-far - 1, 4, std::vector<pixel>(3, white));
        EXPECT_EQ(test::sampleBytes(*img), before) << kind.name;
    }

    ColorGrid grid(r);
    pixelSetter s = newPixelSetter(grid);
    for (Point p : outside) s.setPixel(p.X, p.Y, white);
    s.setRow(5, 4, std::vector<pixel>(3, white));
    EXPECT_TRUE(grid.stores.empty());
}

TEST(PaletteIndex, PicksNearestWithLowestIndexOnTies) {
    const pixel black{0, 0, 0, 1};
    const pixel white{1, 1, 1, 1};
    const pixel clear{0, 0, 0, 0};
    const pixel grey{0.5f, 0.5f, 0.5f, 1};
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
    s.setPixel(0, 0, {1, 1, 1, 0});
    s.setPixel(1, 0, {3, -1, nan, 7});
    s.setPixel(2, 0, {nan, nan, nan, nan});
    s.setPixel(3, 0, {0.1f, 0, 0, 1});
    EXPECT_THAT(std::vector<uint8_t>(img.pix.data(), img.pix.data() + 4),
                testing::ElementsAre(1, 2, 1, 0));
}

TEST(PixelSetter, SearchesOnlyStorableEntriesOfLongPalettes) {
    std::vector<Color> palette(300, Color{0, 0, 0, 65535});
    palette[280] = Color{65535, 65535, 65535, 65535};
    palette[100] = Color{60000, 60000, 60000, 65535};
    PalettedImage img(rect(0, 0, 1, 1), palette);
    newPixelSetter(img).setPixel(0, 0, {1, 1, 1, 1});
    EXPECT_EQ(img.pix[0], 100);
}

// expectRoundTripInto reads every pixel of img and writes it into out, a fresh image of the
// same kind, which must then hold the same bytes.
template <typename Kind>
void expectRoundTripInto(const Kind& img, Kind& out) {
    pixelGetter g = newPixelGetter(img);
    pixelSetter s = newPixelSetter(out);
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y) {
        for (int64_t x = img.rect.Min.X; x < img.rect.Max.X; ++x)
            s.setPixel(x, y, g.getPixel(x, y));
    }
    for (std::size_t i = 0; i < img.pix.size(); ++i) {
        ASSERT_EQ(out.pix[i], img.pix[i]) << "kind " << int{g.it} << " byte " << i;
    }
}

template <typename Kind>
void expectRoundTrip(const Kind& img) {
    Kind out(img.rect);
    expectRoundTripInto(img, out);
}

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
        for (std::size_t c = 0; c <= a; ++c) {
            uint8_t* p = premultiplied.pix.data() + premultiplied.pixOffset(int64_t(c), int64_t(a));
            p[0] = uint8_t(c), p[1] = uint8_t(a - c), p[2] = uint8_t(c / 2), p[3] = uint8_t(a);
        }
    }
    std::vector<Color> palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back({uint16_t(i * 257), 0, 0, 65535});
    PalettedImage paletted(rect(0, 0, 16, 16), palette);
    for (std::size_t i = 0; i < 256; ++i) paletted.pix[i] = static_cast<uint8_t>(255 - i);

    expectRoundTrip(straight8);
    expectRoundTrip(gray8);
    expectRoundTrip(straight16);
    expectRoundTrip(gray16);
    expectRoundTrip(premultiplied);
    expectRoundTrip(paletted);
}

// Rows of every kind must read exactly what the reference reads at each point: left of and
// right of the origin, where chroma columns are shared unevenly, and from inside a row.
TEST(PixelRows, ReadLikeTheReference) {
    for (Rect r : {rect(-3, 5, 10, 11), rect(3, -5, 14, 2)}) {
        for (const test::RasterKind& kind : test::rasterKinds) {
            test::Scrambled samples(static_cast<uint32_t>(r.Min.X + 7));
            std::unique_ptr<Image> img = kind.make(r, samples, 3);
            pixelGetter g = newPixelGetter(*img);
            reference::Reader want(*img);
            std::vector<pixel> row(static_cast<std::size_t>(r.dx()));
            for (int64_t y = r.Min.Y; y < r.Max.Y; ++y) {
                for (int64_t x0 : {r.Min.X, r.Min.X + 1}) {
                    std::span<pixel> run = std::span(row).subspan(std::size_t(x0 - r.Min.X));
                    g.getRow(x0, y, run);
                    for (std::size_t i = 0; i < run.size(); ++i) {
                        int64_t x = x0 + int64_t(i);
                        reference::Pixel w = want.at(x, y);
                        ASSERT_TRUE(sameBits(run[i], {w.r, w.g, w.b, w.a}))
                            << kind.name << " at " << x << "," << y << ": " << show(run[i]);
                    }
                }
            }
        }
    }
}

// pixelsToWrite are values a filter may produce, in range and out of it.
std::vector<pixel> pixelsToWrite(std::size_t n) {
    const float values[] = {0, 1, 0.5f, 0.25f, 0.7f, -0.3f, 1.2f, nan, inf, -inf, 0.999f, 1e-4f};
    std::vector<pixel> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back({values[i % 12], values[(i * 5 + 1) % 12], values[(i * 7 + 2) % 12],
                       values[(i / 3 + 4) % 12]});
    }
    return out;
}

// A run must write exactly what one-pixel writes of its points inside bounds give.
template <typename Kind>
void expectRowWritesMatchPoints(Kind& byPoint, Kind& byRow) {
    Rect r = byPoint.bounds();
    std::vector<pixel> px = pixelsToWrite(static_cast<std::size_t>(r.dx() + 6));
    pixelSetter points = newPixelSetter(byPoint);
    pixelSetter rows = newPixelSetter(byRow);
    // Runs start left of the image and end right of it, and cover rows above and below; the
    // points are written only inside bounds, so the clipping of the runs is checked too.
    for (int64_t y = r.Min.Y - 1; y <= r.Max.Y; ++y) {
        int64_t x0 = r.Min.X - 3 + (y & 1);
        rows.setRow(x0, y, px);
        for (std::size_t i = 0; i < px.size(); ++i) {
            if (r.contains(x0 + int64_t(i), y)) points.setPixel(x0 + int64_t(i), y, px[i]);
        }
    }
    if constexpr (std::is_same_v<Kind, ColorGrid>) {
        EXPECT_EQ(byRow.stores, byPoint.stores);
    } else {
        EXPECT_EQ(test::sampleBytes(byRow), test::sampleBytes(byPoint)) << "kind " << int{rows.it};
    }
}

TEST(PixelRows, WriteLikePoints) {
    Rect r = rect(-3, 5, 10, 9);
    for (const test::RasterKind& kind : test::rasterKinds) {
        test::Scrambled first(5), second(5);
        std::unique_ptr<Image> byPoint = kind.make(r, first, 1);
        std::unique_ptr<Image> byRow = kind.make(r, second, 1);
        if (drawable(*byPoint)) expectRowWritesMatchPoints(*drawable(*byPoint), *drawable(*byRow));
    }
    ColorGrid byPoint(r), byRow(r);
    expectRowWritesMatchPoints(byPoint, byRow);
}

}  // namespace
}  // namespace walltint
