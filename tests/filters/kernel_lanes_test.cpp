#include "filters/kernel_lanes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "filters/colors.hpp"
#include "filters/kernel_general.hpp"
#include "filters/ladder.hpp"
#include "filters/path_sources.hpp"
#include "filters/rule_colorize.hpp"

namespace walltint {
namespace {

using test::fill;

// expectLanesDrawLikePixels draws src by map on the YCbCr lanes and by the general draw and
// wants the same bytes; fast tells whether the ladder is to choose the lanes for this source
// at all. The small sources draw on one worker, which starts sooner than one per processor.
template <class Map>
void expectLanesDrawLikePixels(const YCbCrImage& src, const Map& map, bool fast) {
    const Options options{.Parallelization = src.bounds().dy() > 64};
    Rect bounds = originBounds(src.bounds());
    StraightRGBA64Image byLanes(bounds);
    StraightRGBA64Image byPixels(bounds);
    pixelGetter pixGetter = newPixelGetter(src);
    pixelSetter toLanes = newPixelSetter(byLanes);
    ASSERT_EQ(
        choosePath(siteOf(pixGetter, toLanes, false, mapHasLanes<Map>)) == DrawPath::ycbcrLanes,
        fast && lanesAvailable());
    if (!fast || !lanesAvailable()) return;
    drawMapBy(DrawPath::ycbcrLanes, pixGetter, toLanes, &options, map);
    drawMapBy(DrawPath::general, pixGetter, newPixelSetter(byPixels), &options, map);
    for (std::size_t i = 0; i < byPixels.pix.size(); ++i)
        ASSERT_EQ(byLanes.pix[i], byPixels.pix[i]) << "pixel " << i / 8 << " byte " << i % 8;
}

using Saturated = ColorizeMap<ColorizeRule>;

Saturated saturatedMap(float hueDegrees, float saturation, float strength) {
    return {{.hues = channelHues(normalizeHue(hueDegrees / 360)), .s = saturation, .p = strength}};
}

// Every Y, Cb and Cr triple, through a rule whose channels lie on all three kinds of piece
// (red on the falling slope, green on the top, blue on the bottom) and whose strength
// leaves part of the old colour.
TEST(LanesDraw, GivesThePlainBytesForEveryYCbCrTriple) {
    const Saturated map = saturatedMap(100, 0.7f, 0.6f);
    constexpr int64_t width = 4096;
    constexpr int64_t rows = 256;  // a strip of the 4096 rows that every triple needs
    for (int64_t strip = 0; strip < width / rows; ++strip) {
        YCbCrImage src(rect(0, 0, width, rows), SubsampleRatio::r444);
        std::size_t first = static_cast<std::size_t>(strip * rows * width);
        fill(src.Y, [&](std::size_t i) { return static_cast<uint8_t>((first + i) >> 16); });
        fill(src.Cb, [&](std::size_t i) { return static_cast<uint8_t>((first + i) >> 8); });
        fill(src.Cr, [&](std::size_t i) { return static_cast<uint8_t>(first + i); });
        SCOPED_TRACE("strip " + std::to_string(strip));
        expectLanesDrawLikePixels(src, map, true);
    }
}

// A grid of hues across every piece boundary of the channel curves, saturations and
// strengths, the grey rule among them, over scrambled colours.
TEST(LanesDraw, GivesThePlainBytesForEverySetting) {
    const YCbCrImage src = test::scrambledYCbCr(rect(0, 0, 96, 64), SubsampleRatio::r444, 1);
    for (float strength : {0.01f, 0.3f, 1.0f}) {
        SCOPED_TRACE("strength " + std::to_string(strength));
        expectLanesDrawLikePixels(src, ColorizeMap<GreyRule>{{.p = strength}}, true);
        for (float hue = -30; hue <= 390; hue += 15) {
            for (float saturation : {0.01f, 0.5f, 1.0f}) {
                SCOPED_TRACE("hue " + std::to_string(hue) + " saturation " +
                             std::to_string(saturation));
                expectLanesDrawLikePixels(src, saturatedMap(hue, saturation, strength), true);
            }
        }
    }
}

// Every ratio and corner: the lanes serve chroma shared by one or two columns that starts at
// the first column, and every width leaves a different tail to the plain draw.
TEST(LanesDraw, ServesTheRatiosItKnowsAndLeavesTheRest) {
    const Saturated map = saturatedMap(200, 0.5f, 0.3f);
    const struct {
        SubsampleRatio ratio;
        int64_t minX;
        bool fast;
    } cases[] = {
        {SubsampleRatio::r444, 0, true},  {SubsampleRatio::r444, 3, true},
        {SubsampleRatio::r422, 0, true},  {SubsampleRatio::r422, 6, true},
        {SubsampleRatio::r420, 0, true},  {SubsampleRatio::r420, 1, false},
        {SubsampleRatio::r440, 0, true},  {SubsampleRatio::r444, -8, false},
        {SubsampleRatio::r411, 0, false}, {SubsampleRatio::r410, 0, false},
    };
    for (const auto& c : cases) {
        for (int64_t width = 1; width <= 35; ++width) {
            SCOPED_TRACE("ratio " + std::to_string(static_cast<int>(c.ratio)) + " min x " +
                         std::to_string(c.minX) + " width " + std::to_string(width));
            const YCbCrImage src =
                test::scrambledYCbCr(rect(c.minX, 5, c.minX + width, 12), c.ratio, 4);
            expectLanesDrawLikePixels(src, map, c.fast);
        }
    }
}

// Colorize draws a JPEG's picture through the lanes with the rule of its settings.
TEST(LanesDraw, IsWhatColorizeDraws) {
    const YCbCrImage src = test::scrambledYCbCr(rect(0, 0, 64, 16), SubsampleRatio::r420, 7);
    StraightRGBA64Image byFilter(src.bounds());
    StraightRGBA64Image byRule(src.bounds());
    Colorize(200, 50, 30)->Draw(byFilter, src, nullptr);
    drawPixels(newPixelGetter(src), newPixelSetter(byRule), nullptr, saturatedMap(200, 0.5f, 0.3f));
    for (std::size_t i = 0; i < byRule.pix.size(); ++i) ASSERT_EQ(byFilter.pix[i], byRule.pix[i]);
}

}  // namespace
}  // namespace walltint
