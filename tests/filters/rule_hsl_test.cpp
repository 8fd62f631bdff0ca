/*
 * Checks the conversions between RGB and HSL and their hue helpers against worked values, then
 * holds the fast HSL forms to the plain ones. Hues are counted in turns, so green lies at 1/3 and
 * blue at 2/3. The last test compares results bit for bit over a grid of hues and levels, so a
 * change of rounding on either side alone shows up there.
 */
#include "filters/rule_hsl.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace walltint {
namespace {

TEST(ConvertRGBToHSL, FindsHueSaturationAndLightness) {
    struct Case {
        float r, g, b, h, s, l;
    };
    // For {0.75, 0.5, 0.25} the span is 0.5 and max + min is 1, which gives lightness 0.5,
    // saturation 0.5 and hue (0.5 - 0.25) / 0.5 / 6 = 1/12. For {1, 0, 0.5} the hue is (0 - 0.5) /
    // 6 = -1/12, which wraps to 11/12.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},
        {0, 1, 0, 1.0f / 3, 1, 0.5f},
        {0, 0, 1, 2.0f / 3, 1, 0.5f},
        {1, 0, 0.5f, 11.0f / 12, 1, 0.5f},  // g < b wraps the hue forward
        {0.25f, 0.25f, 0.25f, 0, 0, 0.25f},
        {0.75f, 0.5f, 0.25f, 1.0f / 12, 0.5f, 0.5f},
        {1, 1, 0.5f, 1.0f / 6, 1, 0.75f},  // light: saturation over 2 - max - min
    };
    for (const Case& c : cases) {
        HSL hsl = convertRGBToHSL(c.r, c.g, c.b);
        EXPECT_FLOAT_EQ(hsl.h, c.h) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(hsl.s, c.s) << c.r << " " << c.g << " " << c.b;
        // Lightness is compared exactly, as half of max + min has no rounding for these inputs;
        // hue and saturation may be a few float steps off.
        EXPECT_EQ(hsl.l, c.l) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(ConvertHSLToRGB, KeepsFloatRoundingOfTheHueSlopes) {
    RGB green = convertHSLToRGB(1.0f / 3, 1, 0.5f);
    EXPECT_EQ(green.r, 0.0f);
    EXPECT_EQ(green.g, 1.0f);
    EXPECT_EQ(green.b, 0.0f);
    // -1/3 + 1 rounds to one step below the constant 2/3, so blue comes from the falling
    // slope: six times that step.
    RGB red = convertHSLToRGB(0, 1, 0.5f);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    // Floats from 0.5 up to 1 lie 2^-24 apart, and 6 * 2^-24 is 0x1.8p-22.
    EXPECT_EQ(red.b, 0x1.8p-22f);
    RGB grey = convertHSLToRGB(0.3f, 0, 0.4f);
    EXPECT_EQ(grey.r, 0.4f);
    EXPECT_EQ(grey.g, 0.4f);
    EXPECT_EQ(grey.b, 0.4f);
    RGB white = convertHSLToRGB(0.55f, 0.8f, 1);
    for (float v : {white.r, white.g, white.b}) EXPECT_NEAR(v, 1.0f, 1e-7f);
    RGB black = convertHSLToRGB(0.55f, 0.8f, 0);
    for (float v : {black.r, black.g, black.b}) EXPECT_EQ(v, 0.0f);
}

TEST(HueToChannel, WrapsOnceAndFollowsTheSixSegments) {
    EXPECT_EQ(hueToChannel(0.2f, 0.8f, -0.75f), hueToChannel(0.2f, 0.8f, 0.25f));
    EXPECT_EQ(hueToChannel(0.2f, 0.8f, 1.25f), hueToChannel(0.2f, 0.8f, 0.25f));
    EXPECT_EQ(hueToChannel(0.2f, 0.8f, 0.25f), 0.8f);
    EXPECT_EQ(hueToChannel(0.2f, 0.8f, 0.9f), 0.2f);
    // A twelfth is halfway up the rising sixth, 6 * 1/12 = 0.5, and 7/12 is halfway down the
    // falling one, 6 * (2/3 - 7/12) = 0.5.
    EXPECT_FLOAT_EQ(hueToChannel(0, 1, 1.0f / 12), 0.5f);
    EXPECT_FLOAT_EQ(hueToChannel(0, 1, 7.0f / 12), 0.5f);
}

TEST(NormalizeHue, WrapsIntoOneTurn) {
    struct Case {
        float in, out;
    };
    // Floats as large as 1e30 are whole numbers, so no fraction of a turn is left.
    const Case cases[] = {{0, 0},  {0.25f, 0.25f},  {1, 0},     {2.5f, 0.5f}, {-0.25f, 0.75f},
                          {-1, 0}, {-3.75f, 0.25f}, {1e30f, 0}, {-1e30f, 0}};
    for (const Case& c : cases) EXPECT_EQ(normalizeHue(c.in), c.out) << c.in;
    // At most 2^-25 below a whole turn, adding 1 to the fraction rounds up to 1 itself.
    EXPECT_EQ(normalizeHue(-0x1p-25f), 1.0f);
    // One float step further from zero than -2^-25, the sum is nearer to the float below 1 than to
    // 1, so it no longer rounds up.
    EXPECT_EQ(normalizeHue(-0x1.000002p-25f), std::nextafter(1.0f, 0.0f));
}

// The hue positions where the curves change piece, a float step either side of them, and
// positions that wrap from either end.
std::vector<float> hueProbes() {
    std::vector<float> out;
    for (float edge : {0.0f, oneSixth, 0.5f, twoThirds, 1.0f, -oneThird, 1 + oneThird}) {
        out.push_back(std::nextafter(edge, -2.0f));
        out.push_back(edge);
        out.push_back(std::nextafter(edge, 2.0f));
    }
    // These run in twelfths from about -1.07 to 2.10; the 0.013 keeps them off the edges probed
    // above.
    for (int i = -13; i <= 25; ++i) out.push_back(static_cast<float>(i) / 12 + 0.013f);
    return out;
}

TEST(HSLFastForms, GiveTheFloatsOfThePlainConversions) {
    const float levels[] = {0, 1e-6f, 0.2f, 0.4999999f, 0.5f, 0.73f, 1, 1.3f, -0.2f};
    for (float h : hueProbes()) {
        ChannelHues hues = channelHues(h);
        for (float s : levels) {
            for (float l : levels) {
                if (s == 0) continue;  // the grey has no fast form
                RGB plain = convertHSLToRGB(h, s, l);
                RGB fast = saturatedHSLToRGB(hues, s, l);
                // Comparing bits also tells 0.0 from -0.0, which == takes as equal.
                ASSERT_EQ(std::bit_cast<uint32_t>(fast.r), std::bit_cast<uint32_t>(plain.r))
                    << h << " " << s << " " << l;
                ASSERT_EQ(std::bit_cast<uint32_t>(fast.g), std::bit_cast<uint32_t>(plain.g))
                    << h << " " << s << " " << l;
                ASSERT_EQ(std::bit_cast<uint32_t>(fast.b), std::bit_cast<uint32_t>(plain.b))
                    << h << " " << s << " " << l;
            }
        }
        for (float p : levels) {
            for (float q : levels) {
                // hueToChannel wraps the hue itself, while the piece is looked up by a hue already
                // wrapped. The pairs include p above q.
                ASSERT_EQ(std::bit_cast<uint32_t>(hueCurvePieceAt(wrapHue(h))(p, q)),
                          std::bit_cast<uint32_t>(hueToChannel(p, q, h)))
                    << h << " " << p << " " << q;
            }
        }
    }
}

}  // namespace
}  // namespace walltint
