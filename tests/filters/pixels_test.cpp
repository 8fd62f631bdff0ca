#include "filters/pixels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace walltint {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// sameBits compares pixels bit for bit, so NaN and negative zero count too.
bool sameBits(const pixel& x, const pixel& y) {
    return std::memcmp(&x, &y, sizeof(pixel)) == 0;
}

std::string show(pixel p) {
    std::string text = "(";
    for (float channel : {p.r, p.g, p.b, p.a}) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(channel);
    }
    return text + ")";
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

// fillBytes gives every byte a different-looking value.
void fillBytes(Bytes& b, uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < b.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>(s >> 24);
    }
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

TEST(PixelGetter, ResolvesOnlyExactKinds) {
    Rect r = rect(0, 0, 1, 1);
    StraightRGBAImage straightRGBA(r);
    StraightRGBA64Image straightRGBA64(r);
    RGBAImage rgba(r);
    RGBA64Image rgba64(r);
    YCbCrImage ycbcr(r, SubsampleRatio::r444);
    GrayImage gray(r);
    Gray16Image gray16(r);
    PalettedImage paletted(r, {});
    CMYKImage cmyk(r);
    ColorGrid grid(r);
    struct Case {
        const Image& img;
        imageType it;
        const void* ref;
    };
    auto g = [](const Image& img) { return newPixelGetter(img); };
    const Case cases[] = {
        {straightRGBA, itStraightRGBA, g(straightRGBA).straightRGBA},
        {straightRGBA64, itStraightRGBA64, g(straightRGBA64).straightRGBA64},
        {rgba, itRGBA, g(rgba).rgba},
        {rgba64, itRGBA64, g(rgba64).rgba64},
        {ycbcr, itYCbCr, g(ycbcr).ycbcr},
        {gray, itGray, g(gray).gray},
        {gray16, itGray16, g(gray16).gray16},
        {paletted, itPaletted, g(paletted).paletted},
        {cmyk, itGeneric, g(cmyk).image},
        {grid, itGeneric, g(grid).image},
    };
    for (const Case& c : cases) {
        pixelGetter getter = newPixelGetter(c.img);
        EXPECT_EQ(getter.it, c.it);
        EXPECT_EQ(c.ref, &c.img) << int{c.it};
        EXPECT_EQ(getter.bounds, r);
    }
}

TEST(PixelSetter, ResolvesOnlyExactKinds) {
    Rect r = rect(1, 2, 3, 4);
    StraightRGBAImage straightRGBA(r);
    RGBA64Image rgba64(r);
    PalettedImage paletted(r, {Color{0, 0, 0, 0xffff}});
    ColorGrid grid(r);
    EXPECT_EQ(newPixelSetter(straightRGBA).it, itStraightRGBA);
    EXPECT_EQ(newPixelSetter(rgba64).rgba64, &rgba64);
    EXPECT_EQ(newPixelSetter(paletted).palette, (std::vector<pixel>{{0, 0, 0, 1}}));
    pixelSetter generic = newPixelSetter(grid);
    EXPECT_EQ(generic.it, itGeneric);
    EXPECT_EQ(generic.image, &grid);
    EXPECT_EQ(generic.bounds, r);
}

TEST(PixelGetter, ReadsSamplesOfEveryKind) {
    const float k128 = 128 * k8;
    const float k32768 = 32768 * k16;
    ASSERT_GT(k128, 0.5f);
    ASSERT_GT(k32768, 0.5f);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Image>()> make;
        pixel want;
    };
    Rect r = rect(-2, 3, 1, 5);
    auto rgba8 = [r](bool straight, uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca) {
        return [=]() -> std::unique_ptr<Image> {
            auto fill = [&](auto img) {
                uint8_t* p = img->pix.data() + img->pixOffset(0, 4);
                p[0] = cr, p[1] = cg, p[2] = cb, p[3] = ca;
                return img;
            };
            if (straight) return fill(std::make_unique<StraightRGBAImage>(r));
            return fill(std::make_unique<RGBAImage>(r));
        };
    };
    auto rgba16 = [r](bool straight, uint16_t cr, uint16_t cg, uint16_t cb, uint16_t ca) {
        return [=]() -> std::unique_ptr<Image> {
            auto fill = [&](auto img) {
                uint8_t* p = img->pix.data() + img->pixOffset(0, 4);
                store16(p, cr), store16(p + 2, cg), store16(p + 4, cb), store16(p + 6, ca);
                return img;
            };
            if (straight) return fill(std::make_unique<StraightRGBA64Image>(r));
            return fill(std::make_unique<RGBA64Image>(r));
        };
    };
    auto gray8 = [r](uint8_t v) {
        return [=]() {
            auto img = std::make_unique<GrayImage>(r);
            img->pix[static_cast<std::size_t>(img->pixOffset(0, 4))] = v;
            return std::unique_ptr<Image>(std::move(img));
        };
    };
    auto gray16 = [r](uint16_t v) {
        return [=]() {
            auto img = std::make_unique<Gray16Image>(r);
            store16(img->pix.data() + img->pixOffset(0, 4), v);
            return std::unique_ptr<Image>(std::move(img));
        };
    };
    auto ycbcr = [r](uint8_t y, uint8_t cb, uint8_t cr) {
        return [=]() {
            auto img = std::make_unique<YCbCrImage>(r, SubsampleRatio::r444);
            img->Y[static_cast<std::size_t>(img->yOffset(0, 4))] = y;
            img->Cb[static_cast<std::size_t>(img->cOffset(0, 4))] = cb;
            img->Cr[static_cast<std::size_t>(img->cOffset(0, 4))] = cr;
            return std::unique_ptr<Image>(std::move(img));
        };
    };
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const Case cases[] = {
        {"gray 255", gray8(255), {1, 1, 1, 1}},
        {"gray 128", gray8(128), {k128, k128, k128, 1}},
        {"gray16 65535", gray16(65535), {1, 1, 1, 1}},
        {"gray16 32768", gray16(32768), {k32768, k32768, k32768, 1}},
        {"straight keeps colour of transparent", rgba8(true, 255, 0, 0, 0), {1, 0, 0, 0}},
        {"straight", rgba8(true, 128, 255, 0, 128), {k128, 1, 0, k128}},
        {"straight64", rgba16(true, 65535, 32768, 0, 0), {1, k32768, 0, 0}},
        {"rgba half", rgba8(false, 64, 32, 0, 128), {0.5f, 0.25f, 0, k128}},
        {"rgba transparent", rgba8(false, 200, 10, 255, 0), {0, 0, 0, 0}},
        // One rounded reciprocal, then a product: 5 / 6 would round to 0x1.aaaaaap-1.
        {"rgba by reciprocal", rgba8(false, 5, 0, 0, 6), {0x1.aaaaacp-1f, 0, 0, 6 * k8}},
        {"rgba opaque", rgba8(false, 128, 255, 0, 255), {k128, 1, 0, 1}},
        {"rgba64 half", rgba16(false, 16384, 8192, 0, 32768), {0.5f, 0.25f, 0, k32768}},
        {"rgba64 transparent", rgba16(false, 9, 65535, 1, 0), {0, 0, 0, 0}},
        {"rgba64 opaque", rgba16(false, 32768, 65535, 0, 65535), {k32768, 1, 0, 1}},
        {"ycbcr white", ycbcr(255, 128, 128), {belowOne, belowOne, belowOne, 1}},
        {"ycbcr grey",
         ycbcr(128, 128, 128),
         {std::nextafter(k128, 0.0f), std::nextafter(k128, 0.0f), std::nextafter(k128, 0.0f), 1}},
        {"ycbcr zero",
         ycbcr(0, 0, 0),
         {0, static_cast<float>((34414 + 71414) * 128) * kYCbCr, 0, 1}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Image> img = c.make();
        pixel got = newPixelGetter(*img).getPixel(0, 4);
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
    CMYKImage cmyk(rect(0, 0, 8, 8));
    fillBytes(cmyk.pix, 7);
    pixelGetter g = newPixelGetter(cmyk);
    for (int64_t y = 0; y < 8; ++y) {
        for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(g.getPixel(x, y), pixelFromColor(cmyk.at(x, y)));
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
    auto check = [&](auto& img) {
        fillBytes(img.pix, 3);
        std::vector<uint8_t> before(img.pix.data(), img.pix.data() + img.pix.size());
        pixelSetter s = newPixelSetter(img);
        for (Point p : outside) s.setPixel(p.X, p.Y, white);
        s.setRow(-10, 4, std::vector<pixel>(12, white));
        s.setRow(5, 4, std::vector<pixel>(3, white));
        s.setRow(2, 6, std::vector<pixel>(3, white));
        s.setRow(-far - 1, 4, std::vector<pixel>(3, white));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), img.pix.data())) << int{s.it};
    };
    StraightRGBAImage straightRGBA(r);
    StraightRGBA64Image straightRGBA64(r);
    RGBAImage rgba(r);
    RGBA64Image rgba64(r);
    GrayImage gray(r);
    Gray16Image gray16(r);
    PalettedImage paletted(r, {{0, 0, 0, 65535}, {65535, 65535, 65535, 65535}});
    check(straightRGBA), check(straightRGBA64), check(rgba), check(rgba64);
    check(gray), check(gray16), check(paletted);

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

// A run must read exactly what one-pixel runs read at each of its columns: stepping along the
// row must agree with addressing every point afresh.
void expectRowsMatchPoints(const Image& img) {
    pixelGetter g = newPixelGetter(img);
    Rect r = img.bounds();
    std::vector<pixel> row(static_cast<std::size_t>(r.dx()));
    for (int64_t y = r.Min.Y; y < r.Max.Y; ++y) {
        g.getRow(r.Min.X, y, row);
        for (int64_t x = r.Min.X; x < r.Max.X; ++x) {
            ASSERT_TRUE(sameBits(row[static_cast<std::size_t>(x - r.Min.X)], g.getPixel(x, y)))
                << "kind " << int{g.it} << " at " << x << "," << y;
        }
        // A run that starts inside the row.
        std::span<pixel> tail = std::span(row).subspan(1);
        g.getRow(r.Min.X + 1, y, tail);
        ASSERT_TRUE(sameBits(tail[0], g.getPixel(r.Min.X + 1, y)));
    }
}

TEST(PixelRows, ReadLikePoints) {
    Rect r = rect(-3, 5, 10, 11);
    StraightRGBAImage straightRGBA(r);
    StraightRGBA64Image straightRGBA64(r);
    RGBAImage rgba(r);
    RGBA64Image rgba64(r);
    GrayImage gray(r);
    Gray16Image gray16(r);
    PalettedImage paletted(r, {{0, 0, 0, 65535}, {30000, 0, 0, 40000}, {1, 2, 3, 0}});
    CMYKImage cmyk(r);
    for (Bytes* b : {&straightRGBA.pix, &straightRGBA64.pix, &rgba.pix, &rgba64.pix, &gray.pix,
                     &gray16.pix, &paletted.pix, &cmyk.pix}) {
        fillBytes(*b, static_cast<uint32_t>(b->size()));
    }
    for (const Image* img : std::initializer_list<const Image*>{
             &straightRGBA, &straightRGBA64, &rgba, &rgba64, &gray, &gray16, &paletted, &cmyk}) {
        expectRowsMatchPoints(*img);
    }
    for (int ratio = 0; ratio <= 5; ++ratio) {
        YCbCrImage ycbcr(rect(3, 5, 14, 12), static_cast<SubsampleRatio>(ratio));
        fillBytes(ycbcr.Y, 1), fillBytes(ycbcr.Cb, 2), fillBytes(ycbcr.Cr, 3);
        expectRowsMatchPoints(ycbcr);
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
        ASSERT_EQ(byRow.pix.size(), byPoint.pix.size());
        for (std::size_t i = 0; i < byRow.pix.size(); ++i) {
            ASSERT_EQ(byRow.pix[i], byPoint.pix[i]) << "kind " << int{rows.it} << " byte " << i;
        }
    }
}

TEST(PixelRows, WriteLikePoints) {
    Rect r = rect(-3, 5, 10, 9);
    auto both = [r](auto make) {
        auto byPoint = make(r);
        auto byRow = make(r);
        expectRowWritesMatchPoints(byPoint, byRow);
    };
    both([](Rect b) { return StraightRGBAImage(b); });
    both([](Rect b) { return StraightRGBA64Image(b); });
    both([](Rect b) { return RGBAImage(b); });
    both([](Rect b) { return RGBA64Image(b); });
    both([](Rect b) { return GrayImage(b); });
    both([](Rect b) { return Gray16Image(b); });
    both([](Rect b) {
        return PalettedImage(b, {{0, 0, 0, 65535}, {65535, 0, 0, 65535}, {0, 0, 0, 0}});
    });
    both([](Rect b) { return ColorGrid(b); });
}

}  // namespace
}  // namespace walltint
