#include "filters/ladder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/colors.hpp"
#include "filters/kernel_general.hpp"

namespace walltint {
namespace {

constexpr int64_t width = 509;   // rows end in a part of eight pixels
constexpr int64_t height = 170;  // 86530 pixels: large enough for the sample tables

// sample16 is channel c of pixel i: every 16-bit value turns up in every channel, and alpha
// is opaque but, in every other run of 1024 pixels, for every seventh pixel, which takes one
// of the values the writers treat apart (transparent, the lowest, the middle, the highest
// below opaque).
uint16_t sample16(int64_t i, int c) {
    static const uint16_t alphas[] = {0, 1, 32768, 65534};
    switch (c) {
        case 0:
            return static_cast<uint16_t>(i);
        case 1:
            return static_cast<uint16_t>(i * 7919);
        case 2:
            return static_cast<uint16_t>(65535 - i);
        default:
            return i % 7 || (i / 1024) % 2 ? 65535 : alphas[(i / 7) % 4];
    }
}

// rows is the source's rows first to last, each its own image one row high: too small for
// any table, so drawing it takes the general draw with the filter's own function.
std::unique_ptr<StraightRGBA64Image> source(int64_t firstRow, int64_t rows) {
    auto img = std::make_unique<StraightRGBA64Image>(rect(0, firstRow, width, firstRow + rows));
    for (int64_t y = firstRow; y < firstRow + rows; ++y)
        for (int64_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                store16(img->pix.data() + img->pixOffset(x, y) + 2 * c, sample16(y * width + x, c));
    return img;
}

// The tables give the bytes of the general draw, row for row, for both destinations the tint
// draws into.
template <class Dst>
void expectTablesDrawLikeRows(const std::string& name, const Filter& filter) {
    SCOPED_TRACE(name);
    auto whole = source(0, height);
    Dst byTables(rect(0, 0, width, height));
    filter.Draw(byTables, *whole, nullptr);
    for (int64_t y = 0; y < height; ++y) {
        auto row = source(y, 1);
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
    auto wide = source(0, height);
    auto narrow = std::make_unique<StraightRGBA64Image>(rect(3, 0, 16, 9));
    for (std::size_t i = 0; i < narrow->pix.size(); ++i)
        narrow->pix[i] = static_cast<uint8_t>(i * 151 + 7);
    for (float p : {0.0f, 0.35f, 1.0f, 1.2f, 1.5f, 1.99f, 2.0f}) {
        const contrastCurve curve(p);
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
