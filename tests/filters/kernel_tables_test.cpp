#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/colors.hpp"
#include "filters/kernel_general.hpp"
#include "filters/ladder.hpp"
#include "filters/path_sources.hpp"

namespace walltint {
namespace {

using test::everySample16;
constexpr int64_t width = test::sampleWidth;
constexpr int64_t height = test::sampleHeight;

// The tables give the bytes of the general draw, row for row, for both destinations the tint
// draws into: each source row, drawn as an image of its own one row high, is too small for
// any table, and takes the general draw with the filter's own function.
template <class Dst>
void expectTablesDrawLikeRows(const std::string& name, const Filter& filter) {
    SCOPED_TRACE(name);
    auto whole = everySample16(0, height);
    Dst byTables(rect(0, 0, width, height));
    filter.Draw(byTables, *whole, nullptr);
    for (int64_t y = 0; y < height; ++y) {
        auto row = everySample16(y, 1);
        Dst byRow(rect(0, 0, width, 1));
        filter.Draw(byRow, *row, nullptr);
        const uint8_t* expected = byRow.pix.data();
        const uint8_t* actual = byTables.pix.data() + byTables.pixOffset(0, y);
        for (int64_t i = 0; i < byRow.stride; ++i)
            ASSERT_EQ(actual[i], expected[i]) << "row " << y << " byte " << i;
    }
}

TEST(ChannelTables, DrawLikeTheGeneralDraw) {
    const struct {
        std::string name;
        std::shared_ptr<const Filter> filter;
    } cases[] = {
        {"steeper", Contrast(20)}, {"flatter", Contrast(-35)}, {"threshold", Contrast(100)},
        {"brighter", Gamma(1.2f)}, {"darker", Gamma(0.8f)},
    };
    for (const auto& c : cases) {
        expectTablesDrawLikeRows<StraightRGBA64Image>(c.name + " into 16 bits", *c.filter);
        expectTablesDrawLikeRows<RGBAImage>(c.name + " into 8 bits", *c.filter);
    }
}

// The contrast curve is worked out four pixels at a time where there are lanes: over every
// 16-bit value in every channel, for flattening, steepening and the step, and over a narrow
// source whose rows end in a part of four, it gives the bytes of the general draw.
TEST(ChannelLanes, DrawLikeTheGeneralDraw) {
    auto wide = everySample16(0, height);
    auto narrow = std::make_unique<StraightRGBA64Image>(rect(3, 0, 16, 9));
    for (std::size_t i = 0; i < narrow->pix.size(); ++i)
        narrow->pix[i] = static_cast<uint8_t>(i * 151 + 7);
    for (float p : {0.0f, 0.35f, 1.0f, 1.2f, 1.5f, 1.99f, 2.0f}) {
        const ContrastCurve curve(p);
        for (const StraightRGBA64Image* src : {wide.get(), narrow.get()}) {
            SCOPED_TRACE("p " + std::to_string(p) + " width " + std::to_string(src->rect.dx()));
            Rect bounds = originBounds(src->rect);
            StraightRGBA64Image byChannels(bounds);
            StraightRGBA64Image byPixels(bounds);
            drawChannels(newPixelGetter(*src), newPixelSetter(byChannels), nullptr, curve);
            drawPixels(newPixelGetter(*src), newPixelSetter(byPixels), nullptr, [&](pixel px) {
                return pixel{curve(px.r), curve(px.g), curve(px.b), px.a};
            });
            for (std::size_t i = 0; i < byPixels.pix.size(); ++i)
                ASSERT_EQ(byChannels.pix[i], byPixels.pix[i]) << "byte " << i;
        }
    }
}

}  // namespace
}  // namespace walltint
