/*
 * Checks the lookup table and the colour filters by drawing small rasters and comparing the stored
 * samples, often with exact equality. Small builders make the sources, and the drawing helpers ask
 * the filter for its bounds, allocate a destination of that size and only then draw, so a test
 * sees the finished raster. Some tests expect worked numbers, while others draw two ways that must
 * agree byte for byte: out of range against in range settings, table against direct calls,
 * parallel against serial. A counting curve shows how often a filter calls its curve, which
 * reveals whether a table was built.
 */
#include "filters/colors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "filters/chain.hpp"
#include "filters/copy.hpp"
#include "filters/pixel_bytes.hpp"
#include "filters/utils.hpp"
#include "support/rasters.hpp"

namespace walltint {
namespace {

// Edge inputs for settings and samples. NaN compares unequal even to itself and fails every
// ordered comparison, so range checks written as plain comparisons can let it through.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Exact equality is wanted because the table must hold the curve at i * k8 or i * k16, the same
// product that a pixel reader forms. Dividing by 255 instead could differ in the last bit, and the
// table would then give other bytes than direct calls.
TEST(Lut, SamplesAreTheReaderValuesOfEverySample) {
    auto identity = [](float x) { return x; };
    std::vector<float> lut8 = prepareLut(256, identity);
    ASSERT_EQ(lut8.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(lut8[i], static_cast<float>(i) * k8) << i;
    EXPECT_EQ(lut8.back(), 1.0f);
    std::vector<float> lut16 = prepareLut(65536, identity);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(lut16[i], static_cast<float>(i) * k16) << i;
    EXPECT_EQ(lut16.back(), 1.0f);
    // Looking up a sample's own value has to land on its own slot, so the table loses nothing for
    // 8-bit sources.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(getFromLut(lut8, static_cast<float>(i) * k8), lut8[i]);
}

// With 256 entries the position is x * 255, rounded: 10.49 goes to slot 10 and 10.51 to slot 11.
// Values outside 0..1 take the nearest end, and NaN takes slot 0. Converting NaN or infinity to an
// integer is undefined in C++, so these inputs must be settled before an index is formed.
TEST(Lut, LooksUpTheNearestSampleAndClampsAtBothEnds) {
    std::vector<float> lut = prepareLut(256, [](float x) { return x; });
    EXPECT_EQ(getFromLut(lut, 10.49f / 255), lut[10]);
    EXPECT_EQ(getFromLut(lut, 10.51f / 255), lut[11]);
    EXPECT_EQ(getFromLut(lut, 2.0f), lut[255]);  // premultiplied colour above its alpha
    EXPECT_EQ(getFromLut(lut, inf), lut[255]);
    EXPECT_EQ(getFromLut(lut, -0.3f), lut[0]);
    EXPECT_EQ(getFromLut(lut, -inf), lut[0]);
    EXPECT_EQ(getFromLut(lut, nan), lut[0]);
}

// straight16 is a StraightRGBA64Image of one row with the given samples, alpha 30000.
StraightRGBA64Image straight16(const std::vector<uint16_t>& values) {
    std::vector<uint16_t> samples;
    for (uint16_t v : values) samples.insert(samples.end(), {v, v, v, 30000});
    // The raster is moved out and returned by value, because the holder that row16 returns is gone
    // once the statement ends.
    return std::move(*test::row16<StraightRGBA64Image>({0, 0}, samples));
}

// straight8 is a StraightRGBAImage of one row, red v, green 255 - v, blue v / 2, alpha 200.
StraightRGBAImage straight8(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> samples;
    for (uint8_t v : values) {
        // A value of 100 gives the pixel 100, 155, 50, 200. The channels differ, so a filter that
        // mixes them up shows in a comparison of whole rasters.
        samples.insert(samples.end(),
                       {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), 200});
    }
    return std::move(*test::row<StraightRGBAImage>({0, 0}, samples));
}

// drawTo8 draws src through filter into a StraightRGBAImage of src's size.
StraightRGBAImage drawTo8(const Filter& filter, const Image& src) {
    StraightRGBAImage dst(filter.Bounds(src.bounds()));
    filter.Draw(dst, src, nullptr);
    return dst;
}

// Copies the samples into a vector, whose equality compares both length and contents. The copy
// doesn't depend on the raster, so callers can pass the pix of a temporary.
std::vector<uint8_t> bytes(const Bytes& pix) {
    return {pix.data(), pix.data() + pix.size()};
}

// In the table, -50 gives a slope of 1 - 0.5 = 0.5, and 25 gives 1 / (1 - 0.25) = 4 / 3. At -100
// everything becomes 127.5, stored as 128, and at 100 the curve is a step at one half. Settings
// beyond either end act like that end.
TEST(Contrast, BendsValuesAroundOneHalf) {
    struct Case {
        float percentage;
        std::vector<uint8_t> in, out;  // red samples; alpha stays 200
    };
    const Case cases[] = {
        {-100, {0, 100, 255}, {128, 128, 128}},
        {-250, {0, 100, 255}, {128, 128, 128}},
        {-50, {0, 100, 255}, {64, 114, 191}},  // 63.75 + v / 2
        {25, {50, 200, 255}, {24, 224, 255}},  // 127.5 + (v - 127.5) * 4 / 3
        {50, {26, 230}, {0, 255}},             // 0.1 goes to -0.3 and 0.9 to 1.3, stored as 0 and 1
        {100, {127, 128, 0}, {0, 255, 0}},     // 127/255 is below one half
        {250, {127, 128, 255}, {0, 255, 255}},
    };
    for (const Case& c : cases) {
        StraightRGBAImage out = drawTo8(*Contrast(c.percentage), straight8(c.in));
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            // Four bytes make a pixel, so 4 * i is the red sample and 4 * i + 3 the alpha, which
            // the curve must leave alone.
            EXPECT_EQ(out.pix[4 * i], c.out[i]) << c.percentage << " of " << int{c.in[i]};
            EXPECT_EQ(out.pix[4 * i + 3], 200);
        }
    }
    // Compared by pointer: a setting that changes nothing returns the shared copy filter itself.
    EXPECT_EQ(Contrast(0), copyimageFilter::instance());
}

// The curve is x to the power 1 / gamma, applied to colour but not to alpha. A gamma of 1 must
// give back the source bytes exactly.
TEST(Gamma, RaisesToTheReciprocalPower) {
    std::vector<uint8_t> all(256);
    for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
    StraightRGBAImage src = straight8(all);
    EXPECT_EQ(bytes(drawTo8(*Gamma(1), src).pix), bytes(src.pix));

    // Zero, negative, tiny and NaN settings all act as a very small gamma, so the exponent is
    // huge: even 254 / 255 falls to 0, while 1 stays 1 under any power.
    for (float floor : {0.0f, -3.0f, 1e-6f, nan}) {
        StraightRGBAImage out = drawTo8(*Gamma(floor), src);
        for (int v = 0; v < 256; ++v) {
            EXPECT_EQ(out.pix[4 * v], v == 255 ? 255 : 0) << floor << " " << v;
            EXPECT_EQ(out.pix[4 * v + 3], 200);
        }
    }
    // The reciprocal of infinity is 0 and pow(x, 0) is 1 even for x = 0, so black turns white as
    // well.
    StraightRGBAImage full = drawTo8(*Gamma(inf), src);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(full.pix[4 * v], 255) << v;

    // 16384 / 65535 is just above 0.25; its square root times 65535 is 32767.75, which rounds to
    // 32768.
    StraightRGBA64Image quarter = straight16({16384});
    StraightRGBA64Image out(quarter.rect);
    Gamma(2)->Draw(out, quarter, nullptr);
    EXPECT_EQ(load16(&out.pix[0]), 32768);
}

// colourFixture holds opaque and translucent colours, black and white included.
StraightRGBA64Image colourFixture() {
    // Four samples make a pixel, seven pixels in all. Order matters to the tests: the first must
    // stay black, the second white, and the lightness list in KeepsLightnessAndAlpha follows the
    // same sequence.
    const std::vector<uint16_t> samples = {
        0,     0,     0,     65535,  //
        65535, 65535, 65535, 65535,  //
        13107, 39321, 65535, 65535,  //
        65535, 0,     0,     40000,  //
        1000,  50000, 20000, 65535,  //
        32768, 32768, 32768, 100,    //
        60000, 60000, 59000, 0,
    };
    return std::move(*test::row16<StraightRGBA64Image>({0, 0}, samples));
}

// The 16-bit counterpart of drawTo8, used where 8-bit rounding could hide a small difference
// between two tints.
StraightRGBA64Image drawTo16(const Filter& filter, const Image& src) {
    StraightRGBA64Image dst(filter.Bounds(src.bounds()));
    filter.Draw(dst, src, nullptr);
    return dst;
}

TEST(Colorize, WrapsHuesAndClampsPercentages) {
    StraightRGBA64Image src = colourFixture();
    // The first three settings must draw the same bytes as the last three. Hue wraps by whole
    // turns, so -90 equals 270 and 450 equals 90, while saturation and percentage are clamped to
    // 0..100 and a NaN saturation counts as 0.
    struct Case {
        float hue, saturation, percentage;
        float sameHue, sameSaturation, samePercentage;
    };
    const Case cases[] = {
        {0, 60, 70, 360, 60, 70},   {0, 60, 70, -360, 60, 70},  {-90, 60, 70, 270, 60, 70},
        {450, 60, 70, 90, 60, 70},  {40, 250, 70, 40, 100, 70}, {40, -5, 70, 40, 0, 70},
        {40, 60, 300, 40, 60, 100}, {40, nan, 70, 40, 0, 70},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            bytes(drawTo16(*Colorize(c.hue, c.saturation, c.percentage), src).pix),
            bytes(drawTo16(*Colorize(c.sameHue, c.sameSaturation, c.samePercentage), src).pix))
            << c.hue << " " << c.saturation << " " << c.percentage;
    }
    // With no strength there is nothing to tint, so the shared copy filter comes back. NaN needs
    // care here, since a check for percentage <= 0 alone is false for it.
    for (float percentage : {0.0f, -10.0f, nan}) {
        EXPECT_EQ(Colorize(120, 50, percentage), copyimageFilter::instance()) << percentage;
    }
}

TEST(Colorize, KeepsLightnessAndAlpha) {
    StraightRGBA64Image src = colourFixture();
    // Saturation 0 at full strength: the grey of each pixel's (max + min) / 2.
    StraightRGBA64Image grey = drawTo16(*Colorize(200, 0, 100), src);
    // One entry per fixture pixel: the third is (13107 + 65535) / 2 = 39321, and the fourth is
    // 65535 / 2 = 32767.5, rounded up to 32768. The last pixel has alpha 0 and still keeps its
    // colour.
    const uint16_t lightness[] = {0, 65535, 39321, 32768, 25500, 32768, 59500};
    for (std::size_t i = 0; i < std::size(lightness); ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(load16(&grey.pix[8 * i + 2 * c]), lightness[i]) << i;
        EXPECT_EQ(load16(&grey.pix[8 * i + 6]), load16(&src.pix[8 * i + 6])) << i;
    }
    // Black stays black and white stays white, whatever the hue and saturation.
    for (float hue : {0.0f, 77.0f, 300.0f}) {
        // At lightness 0 or 1 both ends of the channel slopes meet in one value, so hue and
        // saturation have nothing to act on. Bytes from 0 are the black pixel and bytes from 8 the
        // white one.
        StraightRGBA64Image out = drawTo16(*Colorize(hue, 90, 100), src);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(load16(&out.pix[2 * c]), 0) << hue;
            EXPECT_EQ(load16(&out.pix[8 + 2 * c]), 65535) << hue;
        }
    }
}

TEST(Colorize, BlendsTowardsTheHueByStrength) {
    // Pure red at lightness 0.5 tinted fully green, at strength 100 and 25.
    StraightRGBA64Image red = straight16({0});
    // straight16 sets the three colour channels alike, so red is overwritten afterwards to make
    // the pixel pure red.
    store16(&red.pix[0], 65535);
    StraightRGBA64Image full = drawTo16(*Colorize(120, 100, 100), red);
    EXPECT_EQ(load16(&full.pix[0]), 0);
    EXPECT_EQ(load16(&full.pix[2]), 65535);
    EXPECT_EQ(load16(&full.pix[4]), 0);
    StraightRGBA64Image quarter = drawTo16(*Colorize(120, 100, 25), red);
    EXPECT_EQ(load16(&quarter.pix[0]), 49151);  // 65535 * 0.75 = 49151.25
    EXPECT_EQ(load16(&quarter.pix[2]), 16384);  // 65535 * 0.25 = 16383.75
    EXPECT_EQ(load16(&quarter.pix[4]), 0);
}

// countingCurve is a colour curve that counts its calls.
auto countingCurve(std::atomic<int64_t>& calls) {
    // The counter is captured by reference and must outlive any filter holding the curve. It is
    // atomic because several workers may call the curve at once; relaxed order is enough, as only
    // the total matters.
    return [&calls](float x) {
        calls.fetch_add(1, std::memory_order_relaxed);
        return 1 - x;
    };
}

// A direct draw costs three calls per pixel and a table one call per entry. The table is chosen
// once three times the pixel count exceeds twice the table size: 3 * 170 = 510 stays under 2 * 256
// = 512, while 3 * 171 = 513 passes it. For 16 bits the limit is 131072, between 3 * 43690 and 3 *
// 43691. Paletted sources call directly even above the 8-bit limit.
TEST(ColorchanFilter, BuildsATableOnlyWhenItPaysAndSizesItByTheSampleDepth) {
    struct Case {
        const char* name;
        std::shared_ptr<Image> src;
        int64_t calls;
    };
    auto gray = [](int64_t w) { return std::make_shared<GrayImage>(rect(0, 0, w, 1)); };
    auto gray16 = [](int64_t w) { return std::make_shared<Gray16Image>(rect(0, 0, w, 1)); };
    const Case cases[] = {
        {"8-bit 170 px", gray(170), 3 * 170},
        {"8-bit 171 px", gray(171), 256},
        {"16-bit 43690 px", gray16(43690), 3 * 43690},
        {"16-bit 43691 px", gray16(43691), 65536},
        {"YCbCr 200 px", std::make_shared<YCbCrImage>(rect(0, 0, 200, 1), SubsampleRatio::r420),
         256},
        {"paletted 200 px",
         std::make_shared<PalettedImage>(rect(0, 0, 200, 1), std::vector<Color>{{}}), 3 * 200},
        {"empty", gray(0), 0},
    };
    for (const Case& c : cases) {
        std::atomic<int64_t> calls = 0;
        colorchanFilter filter(countingCurve(calls), true);
        // The destination kind is the same for each case, so only the source decides the number of
        // calls.
        RGBAImage dst(filter.Bounds(c.src->bounds()));
        filter.Draw(dst, *c.src, nullptr);
        EXPECT_EQ(calls.load(), c.calls) << c.name;
    }
    // With the second argument false no table is built, although 300 pixels are well past the
    // 8-bit limit.
    std::atomic<int64_t> calls = 0;
    colorchanFilter direct(countingCurve(calls), false);
    GrayImage big(rect(0, 0, 300, 1));
    GrayImage dst(big.rect);
    direct.Draw(dst, big, nullptr);
    EXPECT_EQ(calls.load(), 3 * 300);
}

TEST(ColorchanFilter, TableGivesTheBytesOfDirectCalls) {
    auto curve = [](float x) { return powf32(x, 1 / 2.2f); };
    colorchanFilter withTable(curve, true);
    colorchanFilter direct(curve, false);

    // Every 16-bit sample value, in each channel, at more than two thirds of 65536 pixels.
    StraightRGBA64Image wide(rect(0, 0, 256, 257));
    // There are 65792 pixels, and the channel factors 1, 3, 5 and 7 are odd, so modulo 65536 each
    // channel takes every value.
    for (std::size_t i = 0; i < wide.pix.size() / 8; ++i) {
        for (int c = 0; c < 4; ++c) {
            store16(&wide.pix[8 * i + 2 * c], static_cast<uint16_t>(i * (2 * c + 1) + c * 9000));
        }
    }
    GrayImage gray(rect(0, 0, 256, 1));
    for (int v = 0; v < 256; ++v) gray.pix[v] = static_cast<uint8_t>(v);
    std::vector<uint8_t> all(256);
    for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
    StraightRGBAImage straight = straight8(all);

    // The two 8-bit sources have 256 pixels each, over the 171 needed, so the first filter does
    // use a table for them.
    for (const Image* src : std::initializer_list<const Image*>{&wide, &gray, &straight}) {
        StraightRGBA64Image a(src->bounds());
        StraightRGBA64Image b(src->bounds());
        withTable.Draw(a, *src, nullptr);
        direct.Draw(b, *src, nullptr);
        EXPECT_EQ(bytes(a.pix), bytes(b.pix)) << typeid(*src).name();
    }
}

TEST(Filters, GiveTheSameBytesOnOneThreadAndOnAll) {
    StraightRGBA64Image src(rect(3, 5, 64, 77));
    for (std::size_t i = 0; i < src.pix.size(); ++i)
        src.pix[i] = static_cast<uint8_t>(i * 131 + i / 7);
    FilterChain chain = New({Colorize(210, 40, 60), Contrast(30), Gamma(1.8f)});
    RGBAImage parallel(chain.Bounds(src.rect));
    RGBAImage serial(chain.Bounds(src.rect));
    chain.Draw(parallel, src);
    // The same chain object draws again with only this option changed, so a difference in bytes
    // can come only from how the work is divided.
    chain.Options.Parallelization = false;
    chain.Draw(serial, src);
    EXPECT_EQ(bytes(parallel.pix), bytes(serial.pix));
}

}  // namespace
}  // namespace walltint
