#include "filters/ladder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "filters/colors.hpp"
#include "filters/path_sources.hpp"
#include "filters/rule_colorize.hpp"
#include "filters/rule_curves.hpp"
#include "filters/rule_lut.hpp"
#include "support/plain_paths.hpp"
#include "sys/simd.hpp"

namespace walltint {

static std::string pathName(DrawPath path) {
    switch (path) {
        case DrawPath::ycbcrLanes:
            return "ycbcrLanes";
        case DrawPath::channelLanes:
            return "channelLanes";
        case DrawPath::straightTable:
            return "straightTable";
        case DrawPath::opaqueTableGathers:
            return "opaqueTableGathers";
        case DrawPath::opaqueTable:
            return "opaqueTable";
        case DrawPath::general:
            return "general";
    }
    return "unknown";
}

// PrintTo names a path in the tests' messages.
static void PrintTo(DrawPath path, std::ostream* os) {
    *os << pathName(path);
}

namespace {

using test::PlainPathsForced;

// The ladder takes the first fast path whose condition holds, whatever the later ones say,
// and the general draw where none holds or where the plain paths are forced.
TEST(Ladder, TakesTheFirstPathWhoseConditionHolds) {
    // contrast16 is Contrast's draw between two 16-bit temporaries on a processor with lanes;
    // each case changes it where it matters.
    const DrawSite contrast16{.from = itStraightRGBA64,
                              .to = itStraightRGBA64,
                              .perChannel = true,
                              .functionLanes = true,
                              .lanes = true,
                              .wholeRows = true,
                              .tablePays = true};
    const DrawSite colorize{.from = itYCbCr,
                            .to = itStraightRGBA64,
                            .functionLanes = true,
                            .lanes = true,
                            .wholeRows = true,
                            .tablePays = true,
                            .chromaFitsLanes = true};
    // with is site after change(site).
    auto with = [](DrawSite site, auto change) {
        change(site);
        return site;
    };
    const struct {
        std::string name;
        DrawSite site;
        DrawPath path;
    } cases[] = {
        {"contrast between temporaries", contrast16, DrawPath::channelLanes},
        {"no lanes here", with(contrast16, [](DrawSite& s) { s.lanes = false; }),
         DrawPath::straightTable},
        {"a channel without lanes", with(contrast16, [](DrawSite& s) { s.functionLanes = false; }),
         DrawPath::straightTable},
        {"lanes but a small source", with(contrast16, [](DrawSite& s) { s.tablePays = false; }),
         DrawPath::channelLanes},
        {"small source, no lanes",
         with(contrast16, [](DrawSite& s) { s.tablePays = false, s.lanes = false; }),
         DrawPath::general},
        {"into 8 bits", with(contrast16, [](DrawSite& s) { s.to = itRGBA; }),
         DrawPath::opaqueTableGathers},
        {"into 8 bits, no lanes",
         with(contrast16, [](DrawSite& s) { s.to = itRGBA, s.lanes = false; }),
         DrawPath::opaqueTable},
        {"into 8 bits, small",
         with(contrast16, [](DrawSite& s) { s.to = itRGBA, s.tablePays = false; }),
         DrawPath::general},
        {"into 8 bits straight", with(contrast16, [](DrawSite& s) { s.to = itStraightRGBA; }),
         DrawPath::general},
        {"from 16 bits premultiplied", with(contrast16, [](DrawSite& s) { s.from = itRGBA64; }),
         DrawPath::general},
        {"rows cut by the destination", with(contrast16, [](DrawSite& s) { s.wholeRows = false; }),
         DrawPath::general},
        {"plain paths forced", with(contrast16, [](DrawSite& s) { s.plainOnly = true; }),
         DrawPath::general},
        {"a pixel map between temporaries",
         with(contrast16, [](DrawSite& s) { s.perChannel = false; }), DrawPath::general},
        {"colorize of a JPEG", colorize, DrawPath::ycbcrLanes},
        {"colorize, no lanes", with(colorize, [](DrawSite& s) { s.lanes = false; }),
         DrawPath::general},
        {"colorize, a map without lanes",
         with(colorize, [](DrawSite& s) { s.functionLanes = false; }), DrawPath::general},
        {"colorize, chroma of four columns",
         with(colorize, [](DrawSite& s) { s.chromaFitsLanes = false; }), DrawPath::general},
        {"colorize into 8 bits", with(colorize, [](DrawSite& s) { s.to = itRGBA; }),
         DrawPath::general},
        {"colorize, rows cut", with(colorize, [](DrawSite& s) { s.wholeRows = false; }),
         DrawPath::general},
        {"colorize, plain paths forced", with(colorize, [](DrawSite& s) { s.plainOnly = true; }),
         DrawPath::general},
        {"a channel of a JPEG", with(colorize, [](DrawSite& s) { s.perChannel = true; }),
         DrawPath::general},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(choosePath(c.site)), static_cast<int>(c.path)) << c.name;
}

// siteOf reads what the ladder turns on from the draw itself.
TEST(Ladder, FindsTheSiteOfADraw) {
    auto wide = test::everySample16(0, test::sampleHeight);
    StraightRGBA64Image same(wide->bounds());
    RGBAImage narrower(rect(0, 0, test::sampleWidth - 1, test::sampleHeight));
    DrawSite s = siteOf(newPixelGetter(*wide), newPixelSetter(same), true, true);
    EXPECT_EQ(s.from, itStraightRGBA64);
    EXPECT_EQ(s.to, itStraightRGBA64);
    EXPECT_TRUE(s.perChannel && s.functionLanes && s.wholeRows && s.tablePays);
    EXPECT_EQ(s.lanes, lanesAvailable());
    EXPECT_FALSE(s.plainOnly);
    s = siteOf(newPixelGetter(*wide), newPixelSetter(narrower), false, false);
    EXPECT_FALSE(s.perChannel || s.functionLanes || s.wholeRows);

    // 43690 pixels call a channel 131070 times, not more than twice the 65536 entries.
    StraightRGBA64Image small(rect(0, 0, 43690, 1));
    EXPECT_FALSE(siteOf(newPixelGetter(small), newPixelSetter(small), true, false).tablePays);
    StraightRGBA64Image large(rect(0, 0, 43691, 1));
    EXPECT_TRUE(siteOf(newPixelGetter(large), newPixelSetter(large), true, false).tablePays);
    StraightRGBA64Image empty(rect(0, 0, 0, 5));
    EXPECT_FALSE(siteOf(newPixelGetter(empty), newPixelSetter(empty), true, false).wholeRows);

    {
        PlainPathsForced plain;
        EXPECT_TRUE(siteOf(newPixelGetter(*wide), newPixelSetter(same), true, true).plainOnly);
    }
}

// Every fast path against the general draw, the plain path, on the same sources: each path
// draws every source it serves by every function the tint gives it, and must store the
// general draw's bytes.
class EveryPath : public testing::TestWithParam<DrawPath> {};

bool needsLanes(DrawPath path) {
    return path == DrawPath::ycbcrLanes || path == DrawPath::channelLanes ||
           path == DrawPath::opaqueTableGathers;
}

// expectSameBytes compares two images of one kind byte for byte.
template <class Kind>
void expectSameBytes(const Kind& byPath, const Kind& byGeneral) {
    ASSERT_EQ(byPath.pix.size(), byGeneral.pix.size());
    for (std::size_t i = 0; i < byGeneral.pix.size(); ++i)
        ASSERT_EQ(byPath.pix[i], byGeneral.pix[i])
            << "pixel " << i / Kind::bytesPerPixel << " byte " << i % Kind::bytesPerPixel;
}

// drawBoth draws src by path and by the general draw into fresh images of kind Dst with
// bounds dstb, through draw(path, getter, setter), and wants the same bytes. The
// destination's corner differs from the source's, so every path must place its rows.
template <class Dst, class Draw>
void expectPathDrawsLikeGeneral(DrawPath path, const Image& src, Rect dstb, const Draw& draw) {
    Dst byPath(dstb);
    Dst byGeneral(dstb);
    pixelGetter pixGetter = newPixelGetter(src);
    draw(path, pixGetter, newPixelSetter(byPath));
    draw(DrawPath::general, pixGetter, newPixelSetter(byGeneral));
    expectSameBytes(byPath, byGeneral);
}

// forEachChannel calls check(name, channel) for the channels Contrast and Gamma draw with:
// the contrast curve flattening, steepening and as a step, the gamma curve, and the gamma
// curve read from its float table of 16-bit samples.
template <class Check>
void forEachChannel(const Check& check) {
    for (float p : {0.35f, 1.0f, 1.5f, 2.0f})
        check("contrast p " + std::to_string(p), ContrastCurve(p));
    const GammaCurve gamma{1 / 1.2f};
    check("gamma", gamma);
    const std::vector<float> table = prepareLut(65536, gamma);
    check("gamma's table", [&table](float v) { return getFromLut(table, v); });
}

// forEachMap calls check(name, map) for colour maps of Colorize: the grey rule, and a
// saturated rule whose channels lie on all three kinds of curve piece.
template <class Check>
void forEachMap(const Check& check) {
    check("grey", ColorizeMap<GreyRule>{{.p = 0.6f}});
    check("saturated",
          ColorizeMap<ColorizeRule>{
              {.hues = channelHues(normalizeHue(100.0f / 360)), .s = 0.7f, .p = 0.6f}});
}

TEST_P(EveryPath, DrawsTheBytesOfTheGeneralDraw) {
    const DrawPath path = GetParam();
    if (needsLanes(path) && !lanesAvailable())
        GTEST_SKIP() << pathName(path) << " runs on AVX2 only, which "
                     << (WALLTINT_LANES ? "this processor lacks" : "this build leaves out");
    if (path == DrawPath::ycbcrLanes) {
        // A JPEG's picture in the ratios the lanes take, rows ending in every part of eight.
        for (SubsampleRatio ratio : {SubsampleRatio::r444, SubsampleRatio::r422,
                                     SubsampleRatio::r420, SubsampleRatio::r440}) {
            const YCbCrImage src = test::scrambledYCbCr(rect(0, 3, 133, 40), ratio, 11);
            forEachMap([&](const std::string& name, const auto& map) {
                SCOPED_TRACE(name + " ratio " + std::to_string(static_cast<int>(ratio)));
                expectPathDrawsLikeGeneral<StraightRGBA64Image>(
                    path, src, rect(-2, 5, 140, 45),
                    [&](DrawPath p, const pixelGetter& g, const pixelSetter& s) {
                        drawMapBy(p, g, s, nullptr, map);
                    });
            });
        }
        return;
    }
    // Every 16-bit sample in every channel, alpha of every kind the writers treat apart, and
    // a narrow source off the origin whose rows end in a part of four and of eight; each into
    // a destination of its own, and where the kinds allow, into itself.
    auto wide = test::everySample16(0, test::sampleHeight);
    auto narrow = std::make_unique<StraightRGBA64Image>(rect(3, 2, 16, 11));
    for (std::size_t i = 0; i < narrow->pix.size(); ++i)
        narrow->pix[i] = static_cast<uint8_t>(i * 151 + 7);
    const bool into8 = path == DrawPath::opaqueTableGathers || path == DrawPath::opaqueTable;
    for (const StraightRGBA64Image* src : {wide.get(), narrow.get()}) {
        Rect dstb = rect(-2, 5, src->rect.dx() + 1, src->rect.dy() + 9);
        forEachChannel([&](const std::string& name, const auto& channel) {
            SCOPED_TRACE(name + " width " + std::to_string(src->rect.dx()));
            auto draw = [&](DrawPath p, const pixelGetter& g, const pixelSetter& s) {
                drawChannelsBy(p, g, s, nullptr, channel);
            };
            if (path == DrawPath::channelLanes && !channelHasLanes<std::decay_t<decltype(channel)>>)
                return;  // the table's lookups have no lanes
            if (into8) return expectPathDrawsLikeGeneral<RGBAImage>(path, *src, dstb, draw);
            expectPathDrawsLikeGeneral<StraightRGBA64Image>(path, *src, dstb, draw);
            // A pass may draw into its own source: every row is read before it is written.
            StraightRGBA64Image inPlace(src->rect);
            std::memcpy(inPlace.pix.data(), src->pix.data(), src->pix.size());
            StraightRGBA64Image byGeneral(src->rect);
            draw(path, newPixelGetter(inPlace), newPixelSetter(inPlace));
            draw(DrawPath::general, newPixelGetter(*src), newPixelSetter(byGeneral));
            expectSameBytes(inPlace, byGeneral);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Ladder, EveryPath,
                         testing::Values(DrawPath::ycbcrLanes, DrawPath::channelLanes,
                                         DrawPath::straightTable, DrawPath::opaqueTableGathers,
                                         DrawPath::opaqueTable),
                         [](const testing::TestParamInfo<DrawPath>& tested) {
                             return pathName(tested.param);
                         });

// With the plain paths forced, the filters the tint uses draw their sources by the general
// draw, which gives the bytes they give on their fast paths.
TEST(Ladder, ForcedPlainPathsGiveTheSameBytes) {
    auto wide = test::everySample16(0, test::sampleHeight);
    const YCbCrImage jpeg = test::scrambledYCbCr(rect(0, 0, 333, 200), SubsampleRatio::r420, 21);
    const struct {
        std::string name;
        std::shared_ptr<const Filter> filter;
        const Image* src;
    } cases[] = {
        {"colorize", Colorize(200, 50, 30), &jpeg},
        {"contrast", Contrast(20), wide.get()},
        {"gamma", Gamma(1.2f), wide.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rect bounds = c.filter->Bounds(c.src->bounds());
        StraightRGBA64Image fast16(bounds), plain16(bounds);
        RGBAImage fast8(bounds), plain8(bounds);
        c.filter->Draw(fast16, *c.src, nullptr);
        c.filter->Draw(fast8, *c.src, nullptr);
        {
            PlainPathsForced plain;
            EXPECT_EQ(static_cast<int>(choosePath(
                          siteOf(newPixelGetter(*c.src), newPixelSetter(plain16), true, true))),
                      static_cast<int>(DrawPath::general));
            c.filter->Draw(plain16, *c.src, nullptr);
            c.filter->Draw(plain8, *c.src, nullptr);
        }
        expectSameBytes(fast16, plain16);
        expectSameBytes(fast8, plain8);
    }
}

}  // namespace
}  // namespace walltint
