/*
 * Checks that pixel getters and setters recognise each raster kind, convert between samples,
 * colours and straight float pixels, and stay inside the raster's bounds. Single points go through
 * pixelAt and setPixelAt, which are rows of one pixel, so points and runs share getRow and setRow.
 * Expected values are worked by hand, taken from the reference reader, or made by writing the same
 * pixels point by point. ColorGrid logs its stores, so a test can see their order and number as
 * well as the final contents.
 */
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
#include "filters/pixel_checks.hpp"
#include "reference/pixels.hpp"
#include "support/rasters.hpp"

namespace walltint {
namespace {

// ColorGrid is a drawable kind the engine does not know: it keeps the colours it is given and
// records every store.
struct ColorGrid final : DrawableImage {
    Rect rect;
    std::vector<Color> cells;
    // Kept in call order, with repeated stores to one cell kept apart, so comparing two logs also
    // compares the order of writes.
    std::vector<std::pair<Point, Color>> stores;

    explicit ColorGrid(Rect r) : rect(r), cells(static_cast<std::size_t>(r.dx() * r.dy())) {}
    Rect bounds() const override { return rect; }
    Color at(int64_t x, int64_t y) const override { return cells[index(x, y)]; }
    // Neither this nor at checks bounds, so the setter has to clip before it calls: a point
    // outside rect would index past cells.
    void set(int64_t x, int64_t y, Color c) override {
        stores.push_back({{x, y}, c});
        cells[index(x, y)] = c;
    }
    // Row by row from rect.Min: in a grid over rect(2, 3, 5, 6), which is 3 wide, the point (3, 4)
    // is cell (4 - 3) * 3 + (3 - 2) = 4.
    std::size_t index(int64_t x, int64_t y) const {
        return static_cast<std::size_t>((y - rect.Min.Y) * rect.dx() + (x - rect.Min.X));
    }
};

// drawable is img as a raster the setter can write, or null for a kind only read.
DrawableImage* drawable(Image& img) {
    return dynamic_cast<DrawableImage*>(&img);
}

TEST(PixelGetterAndSetter, ResolveOnlyExactKinds) {
    // CMYK has no tag of its own and must fall back to itGeneric, which reads through the image's
    // own colours.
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
        // Kinds that can only be read skip the setter checks.
        if (DrawableImage* dst = drawable(*img)) {
            pixelSetter setter = newPixelSetter(*dst);
            EXPECT_EQ(setter.it, it) << name;
            EXPECT_EQ(setter.image, dst) << name;
            EXPECT_EQ(setter.bounds, r) << name;
        }
    }
    // A class the engine has never seen must resolve to the generic tag as well, not to that of a
    // similar kind.
    ColorGrid grid(r);
    EXPECT_EQ(newPixelGetter(grid).it, itGeneric);
    EXPECT_EQ(newPixelSetter(grid).it, itGeneric);
    EXPECT_EQ(newPixelSetter(grid).image, &grid);
}

TEST(PixelGetterAndSetter, ConvertThePalette) {
    PalettedImage paletted(rect(0, 0, 1, 1), {Color{0, 0, 0, 0xffff}, Color{0x8000, 0, 0, 0x8000}});
    // Colours are premultiplied and pixels are straight: red 0x8000 under alpha 0x8000 divides out
    // to 1, while the alpha itself is only scaled.
    const std::vector<pixel> converted{{0, 0, 0, 1}, {1, 0, 0, 0x8000 * k16}};
    EXPECT_EQ(newPixelGetter(paletted).palette, converted);
    EXPECT_EQ(newPixelSetter(paletted).palette, converted);
}

// chromaProbe gives every chroma sample its own Cb value and Y 128, Cr 128.
YCbCrImage chromaProbe(Rect r, SubsampleRatio ratio) {
    YCbCrImage img(r, ratio);
    std::memset(img.Y.data(), 128, img.Y.size());
    std::memset(img.Cr.data(), 128, img.Cr.size());
    // 37 is odd, so the values repeat only after 256 samples: sample 0 gets 11, sample 1 gets 48,
    // and sample 7 gets 270, which wraps to 14.
    for (std::size_t i = 0; i < img.Cb.size(); ++i) img.Cb[i] = static_cast<uint8_t>(i * 37 + 11);
    return img;
}

// Uses the same 128 for Y and Cr as chromaProbe stores, so the result depends on the Cb sample
// alone and a wrong index shows up as a wrong colour.
pixel chromaPixel(const YCbCrImage& img, int64_t index) {
    return pixelBytes::readYCbCr(128, img.Cb[static_cast<std::size_t>(index)], 128);
}

TEST(PixelGetter, FindsChromaOf420) {
    YCbCrImage img = chromaProbe(rect(0, 0, 6, 4), SubsampleRatio::r420);
    pixelGetter g = newPixelGetter(img);
    struct Case {
        int64_t x, y, index;
    };
    // In 4:2:0 each chroma sample covers two columns and two rows, so 6x4 pixels have 3x2 samples.
    // (5, 3) falls in column 5 / 2 = 2 of row 3 / 2 = 1, hence 2 + cStride.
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
        EXPECT_EQ(pixelAt(g, c.x, c.y), chromaPixel(img, c.index)) << c.x << "," << c.y;
    }
}

TEST(PixelGetter, FindsChromaOfEveryRatioAwayFromOrigin) {
    // 6 is no ratio of the enumeration and reads as 4:4:4.
    for (int ratio = 0; ratio <= 6; ++ratio) {
        // An odd origin in both directions makes the first column and row start in the middle of a
        // subsampled block, which an offset counted from the corner would get wrong.
        YCbCrImage img = chromaProbe(rect(3, 5, 14, 12), static_cast<SubsampleRatio>(ratio));
        pixelGetter g = newPixelGetter(img);
        for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y) {
            for (int64_t x = img.rect.Min.X; x < img.rect.Max.X; ++x) {
                // cOffset is the yardstick here, so this ties the getter to the image's own
                // layout; the 4:2:0 test above has indices worked by hand.
                ASSERT_EQ(pixelAt(g, x, y), chromaPixel(img, img.cOffset(x, y)))
                    << "ratio " << ratio << " at " << x << "," << y;
            }
        }
    }
}

TEST(PixelGetter, ReadsPaletteSnapshot) {
    PalettedImage img(rect(0, 0, 4, 1), {{65535, 0, 0, 65535}, {0, 65535, 0, 0}});
    img.pix[0] = 0, img.pix[1] = 1, img.pix[2] = 2, img.pix[3] = 255;
    pixelGetter g = newPixelGetter(img);
    // Changed after the getter was made, which converted the palette then: index 0 must still read
    // as red, not blue.
    img.palette[0] = Color{0, 0, 65535, 65535};
    EXPECT_EQ(pixelAt(g, 0, 0), (pixel{1, 0, 0, 1}));
    // This entry has green 65535 but alpha 0. Nothing can be divided by that alpha, so the colour
    // is dropped and the pixel is all zero.
    EXPECT_EQ(pixelAt(g, 1, 0), (pixel{0, 0, 0, 0}));
    // Indices past the palette read as transparent black.
    EXPECT_EQ(pixelAt(g, 2, 0), (pixel{0, 0, 0, 0}));
    // 255 is the largest index a byte can hold, far past the two entries.
    EXPECT_EQ(pixelAt(g, 3, 0), (pixel{0, 0, 0, 0}));
}

TEST(PixelGetter, ReadsOtherKindsThroughTheirColours) {
    test::Scrambled samples(7);
    std::unique_ptr<Image> cmyk = test::cmykFrom(rect(0, 0, 8, 8), samples, 0);
    pixelGetter g = newPixelGetter(*cmyk);
    for (int64_t y = 0; y < 8; ++y) {
        // The generic path has to give the same as converting the colour from at() directly.
        for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(pixelAt(g, x, y), pixelFromColor(cmyk->at(x, y)));
    }
}

TEST(PixelSetter, HandsOtherKindsPremultipliedColours) {
    ColorGrid grid(rect(0, 0, 2, 1));
    pixelSetter s = newPixelSetter(grid);
    setPixelAt(s, 0, 0, {1, 0.5f, 0, 0.5f});
    setPixelAt(s, 1, 0, {2, -1, nan, 1});
    using Store = std::pair<Point, Color>;
    // Channels are clamped, multiplied by alpha and rounded to 16 bits: 0.5 * 0.5 * 65535 =
    // 16383.75 becomes 16384, and alpha 32767.5 becomes 32768. In the second pixel 2 is cut to 1,
    // while -1 and NaN become 0.
    EXPECT_THAT(grid.stores, testing::ElementsAre(Store{{0, 0}, {32768, 16384, 0, 32768}},
                                                  Store{{1, 0}, {65535, 0, 0, 65535}}));
}

TEST(PixelSetter, DropsPointsOutsideBounds) {
    Rect r = rect(2, 3, 5, 6);
    constexpr int64_t far = std::numeric_limits<int64_t>::max();
    // Max is exclusive, so x = 5 and y = 6 are already outside. The last two points have the
    // largest and smallest int64_t as x, where careless offset arithmetic would overflow.
    const Point outside[] = {{5, 4}, {3, 2}, {1, 4}, {3, 6}, {-100, -100}, {far, 4}, {-far - 1, 4}};
    const pixel white{1, 1, 1, 1};
    for (const test::RasterKind& kind : test::rasterKinds) {
        test::Scrambled samples(3);
        std::unique_ptr<Image> img = kind.make(r, samples, 2);
        DrawableImage* dst = drawable(*img);
        if (!dst) continue;
        std::vector<uint8_t> before = test::sampleBytes(*img);
        pixelSetter s = newPixelSetter(*dst);
        for (Point p : outside) setPixelAt(s, p.X, p.Y, white);
        // Twelve pixels from -10 end at x = 1, just short of Min.X = 2. The next runs begin at
        // Max.X, lie on row Max.Y, and begin at the smallest int64_t.
        s.setRow(-10, 4, std::vector<pixel>(12, white));
        s.setRow(5, 4, std::vector<pixel>(3, white));
        s.setRow(2, 6, std::vector<pixel>(3, white));
        s.setRow(-far - 1, 4, std::vector<pixel>(3, white));
        EXPECT_EQ(test::sampleBytes(*img), before) << kind.name;
    }

    ColorGrid grid(r);
    pixelSetter s = newPixelSetter(grid);
    for (Point p : outside) setPixelAt(s, p.X, p.Y, white);
    s.setRow(5, 4, std::vector<pixel>(3, white));
    // The log catches even a store that would have left the cells unchanged.
    EXPECT_TRUE(grid.stores.empty());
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
                // Starting at two neighbouring columns begins the run once on an odd and once on
                // an even x, so both halves of a shared chroma pair come first.
                for (int64_t x0 : {r.Min.X, r.Min.X + 1}) {
                    // Shortened by the same step, so the run still ends at the last column and
                    // stays within bounds, as getRow needs.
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
        // The steps 5 and 7 share no factor with 12, so green and blue also go through all the
        // values, in other orders, while alpha changes every third pixel. Pixel 0 is {0, 1, 0.5,
        // 0.7} and pixel 7 is {NaN, 0, 0.25, 1.2}.
        out.push_back({values[i % 12], values[(i * 5 + 1) % 12], values[(i * 7 + 2) % 12],
                       values[(i / 3 + 4) % 12]});
    }
    return out;
}

// A run must write exactly what one-pixel writes of its points inside bounds give.
template <typename Kind>
void expectRowWritesMatchPoints(Kind& byPoint, Kind& byRow) {
    Rect r = byPoint.bounds();
    // Six pixels more than a row is wide, enough to stick out on both sides.
    std::vector<pixel> px = pixelsToWrite(static_cast<std::size_t>(r.dx() + 6));
    pixelSetter points = newPixelSetter(byPoint);
    pixelSetter rows = newPixelSetter(byRow);
    // Runs start left of the image and end right of it, and cover rows above and below; the
    // points are written only inside bounds, so the clipping of the runs is checked too.
    for (int64_t y = r.Min.Y - 1; y <= r.Max.Y; ++y) {
        // Odd rows start one column later, so the values meet the columns differently. With Min.X
        // = -3 and 19 pixels, even rows cover -6 to 12 and odd rows -5 to 13, around the image's
        // -3 to 9.
        int64_t x0 = r.Min.X - 3 + (y & 1);
        rows.setRow(x0, y, px);
        for (std::size_t i = 0; i < px.size(); ++i) {
            if (r.contains(x0 + int64_t(i), y)) setPixelAt(points, x0 + int64_t(i), y, px[i]);
        }
    }
    if constexpr (std::is_same_v<Kind, ColorGrid>) {
        // Equal logs mean that a run stores its points from left to right, once each.
        EXPECT_EQ(byRow.stores, byPoint.stores);
    } else {
        EXPECT_EQ(test::sampleBytes(byRow), test::sampleBytes(byPoint)) << "kind " << int{rows.it};
    }
}

TEST(PixelRows, WriteLikePoints) {
    Rect r = rect(-3, 5, 10, 9);
    for (const test::RasterKind& kind : test::rasterKinds) {
        // Both generators have the same seed, so the two rasters start out equal and any
        // difference afterwards comes from the writes.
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
