#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "image.hpp"
#include "reference/pixels.hpp"
#include "reference/tint.hpp"
#include "support/rasters.hpp"
#include "support/tint_settings.hpp"

namespace walltint {
namespace {

// Samples mixes the values at the ends and the middle of a sample's range with random ones.
class Samples final : public test::SampleSource {
public:
    explicit Samples(uint32_t seed) : gen_(seed) {}

    uint8_t byte() override {
        static constexpr uint8_t edges[] = {0, 1, 127, 128, 254, 255};
        uint32_t v = gen_();
        return v % 4 == 0 ? edges[(v >> 8) % 6] : static_cast<uint8_t>(v >> 16);
    }
    uint16_t word() override {
        static constexpr uint16_t edges[] = {0, 1, 255, 256, 32767, 32768, 65534, 65535};
        uint32_t v = gen_();
        return v % 4 == 0 ? edges[(v >> 8) % 8] : static_cast<uint16_t>(v >> 16);
    }
    // Alpha is transparent, opaque or anything, a third of the time each.
    uint8_t alpha8() override {
        uint32_t v = gen_() % 3;
        return v == 0 ? 0 : v == 1 ? 255 : byte();
    }
    uint16_t alpha16() override {
        uint32_t v = gen_() % 3;
        return v == 0 ? 0 : v == 1 ? 65535 : word();
    }
    // Every other premultiplied colour sample stays within its alpha; the rest may exceed
    // it, as a damaged file's would.
    uint8_t premultiplied8(uint8_t a) override {
        uint8_t c = byte();
        return gen_() % 2 ? static_cast<uint8_t>(c % (a + 1)) : c;
    }
    uint16_t premultiplied16(uint16_t a) override {
        uint16_t c = word();
        return gen_() % 2 ? static_cast<uint16_t>(c % (a + 1)) : c;
    }

private:
    std::mt19937 gen_;
};

// sources holds every kind a decoded picture can have, away from the origin, with rows
// longer than their pixels need.
std::vector<std::pair<std::string_view, std::unique_ptr<Image>>> sources(Rect r, uint32_t seed) {
    Samples s(seed);
    std::vector<std::pair<std::string_view, std::unique_ptr<Image>>> out;
    for (const test::RasterKind& kind : test::rasterKinds)
        out.emplace_back(kind.name, kind.make(r, s, 3));
    return out;
}

struct Setting {
    std::string name;
    ImageFilters filters;
};

Setting setting(std::string name, float hue, float saturation, float strength, int64_t contrast,
                double gamma) {
    return {std::move(name), test::tintSettings(hue, saturation, strength, contrast, gamma)};
}

const Setting settings[] = {
    setting("neutral", 0, 0, 0, 0, 1),
    setting("all zero", 0, 0, 0, 0, 0),
    setting("strength without hue", 123, 45, 0, 0, 1),
    setting("full colorize", 200, 80, 100, 0, 1),
    setting("negative hue", -90, 100, 100, 37, 2.2),
    setting("hue past a turn, blended", 725, 50, 60, -20, 0.5),
    setting("hue two turns back", -400.5f, 30, 100, 99, 1.2),
    setting("hue just below zero", -1e-5f, 100, 100, 0, 1),
    setting("hue 360", 360, 100, 100, 0, 1),
    setting("hue of many turns", 1234567.8f, 70, 100, 0, 1),
    setting("saturation 0", 40, 0, 100, 0, 1),
    setting("saturation and strength past the range", 300, 150, 250, 0, 1),
    setting("negative saturation, weak strength", 10, -20, 0.5f, 0, 1),
    setting("contrast -100", 0, 0, 0, -100, 1),
    setting("contrast -500", 0, 0, 0, -500, 1),
    setting("contrast -20", 0, 0, 0, -20, 1),
    setting("contrast 37", 0, 0, 0, 37, 1),
    setting("contrast 99", 0, 0, 0, 99, 1),
    setting("contrast 100", 0, 0, 0, 100, 1),
    setting("contrast 250", 0, 0, 0, 250, 1),
    setting("gamma 0.5", 0, 0, 0, 0, 0.5),
    setting("gamma 1.2", 0, 0, 0, 0, 1.2),
    setting("gamma 2.2", 0, 0, 0, 0, 2.2),
    setting("negative gamma", 0, 0, 0, 0, -3),
    setting("gamma near the float limit", 0, 0, 0, 0, 3e38),
    // Just below halfway to the next power of two the gamma narrows to the largest float,
    // whose tiny exponent keeps black black; from halfway on it is infinity, exponent 0.
    setting("gamma narrowing to the largest float", 0, 0, 0, 0, 0x1.fffffefffffffp127),
    setting("gamma halfway past the largest float", 0, 0, 0, 0, 0x1.ffffffp127),
    setting("gamma beyond the float range", 0, 0, 0, 0, 1e300),
    setting("everything", 33, 66, 75, -20, 2.2),
    setting("everything steep", 275, 100, 100, 250, 0.5),
};

const ImageFilters& named(std::string_view name) {
    for (const Setting& s : settings) {
        if (s.name == name) return s.filters;
    }
    std::abort();
}

// sameBytes compares two rasters of one kind byte for byte and names the first difference.
template <class Kind>
::testing::AssertionResult sameBytes(const Kind& got, const Kind& want) {
    if (got.rect != want.rect || got.stride != want.stride) {
        return ::testing::AssertionFailure() << "the result has other bounds or another stride";
    }
    const uint8_t* engine = got.pix.data();
    const uint8_t* expected = want.pix.data();
    for (std::size_t i = 0; i < want.pix.size(); ++i) {
        if (engine[i] != expected[i]) {
            auto pixelIndex = static_cast<int64_t>(i) / Kind::bytesPerPixel;
            return ::testing::AssertionFailure()
                   << "pixel (" << pixelIndex % want.rect.dx() << ", "
                   << pixelIndex / want.rect.dx() << ") byte " << i % Kind::bytesPerPixel
                   << ": engine " << int{engine[i]} << ", reference " << int{expected[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

// sameAsReference tints src through processImage and through the reference.
::testing::AssertionResult sameAsReference(const Image& src, const ImageFilters& filters) {
    return sameBytes(*processImage(borrowed(src), test::configWith(filters)),
                     *reference::tint(src, filters));
}

// sameAsReferenceIn16Bits draws processImage's chain into a 16-bit straight destination
// instead, which keeps the steps of every pass that the 8-bit result rounds away.
::testing::AssertionResult sameAsReferenceIn16Bits(const Image& src, const ImageFilters& filters) {
    FilterChain chain = New({
        Colorize(filters.Colorize[0], filters.Colorize[1], filters.Colorize[2]),
        Contrast(static_cast<float>(filters.Contrast)),
        Gamma(reference::nearestFloat(filters.Gamma)),
    });
    Rect origin = chain.Bounds(src.bounds());
    StraightRGBA64Image got(origin);
    chain.Draw(got, src);
    StraightRGBA64Image want(origin);
    reference::draw(want, src, filters);
    return sameBytes(got, want);
}

// everyPremultipliedPair is an RGBAImage whose pixel (c, a) has alpha a and colour c, 255 - c
// and c / 2, within its alpha or above it.
std::unique_ptr<Image> everyPremultipliedPair() {
    auto img = std::make_unique<RGBAImage>(rect(0, 0, 256, 256));
    for (int64_t a = 0; a < 256; ++a) {
        for (int64_t c = 0; c < 256; ++c) {
            uint8_t* p = img->pix.data() + img->pixOffset(c, a);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(255 - c);
            p[2] = static_cast<uint8_t>(c / 2);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return img;
}

TEST(ProcessImageReference, MatchesEveryKindUnderEverySetting) {
    // Odd sizes and an odd origin, so that chroma samples are shared unevenly at the edges.
    for (Rect r : {rect(3, 5, 26, 8), rect(1, 2, 2, 3)}) {
        for (const auto& [name, img] : sources(r, static_cast<uint32_t>(r.dx()))) {
            for (const Setting& s : settings) {
                EXPECT_TRUE(sameAsReference(*img, s.filters))
                    << name << " " << r.dx() << "x" << r.dy() << ", " << s.name;
            }
        }
    }
}

TEST(ProcessImageReference, ChainMatchesInEvery16BitStep) {
    // Left of and above the origin, where chroma columns and rows are shared unevenly.
    for (const auto& [name, img] : sources(rect(-5, -3, 6, 2), 1)) {
        for (const Setting& s : settings) {
            EXPECT_TRUE(sameAsReferenceIn16Bits(*img, s.filters)) << name << ", " << s.name;
        }
    }
}

TEST(ProcessImageReference, MatchesForEveryPremultipliedPair) {
    auto pairs = everyPremultipliedPair();
    for (std::string_view name : {"neutral", "everything"}) {
        EXPECT_TRUE(sameAsReference(*pairs, named(name))) << name;
        EXPECT_TRUE(sameAsReferenceIn16Bits(*pairs, named(name))) << name;
    }
}

TEST(ProcessImageReference, MatchesWhereOneReorderedFloatOperationShows) {
    // Found by search: dividing these premultiplied samples by their alpha directly, instead
    // of multiplying by the rounded reciprocal, moves them by one 16-bit step.
    auto reciprocal =
        test::row16<RGBA64Image>({0, 0}, {4252, 4755, 7422, 40005, 11095, 13259, 13762, 40005});
    // Palette colours are divided the same way.
    auto palette = std::make_unique<PalettedImage>(
        rect(0, 0, 2, 1),
        std::vector<Color>{{4252, 4755, 7422, 40005}, {11095, 13259, 13762, 40005}});
    palette->pix[1] = 1;
    // And premultiplying these by alpha and then by 255, instead of by alpha * 255 at once,
    // moves them by one 8-bit step.
    auto premultiply = test::row16<StraightRGBA64Image>(
        {0, 0},
        {19741, 19741, 19741, 31994, 64247, 64247, 64247, 49940, 11296, 11296, 11296, 52931,
         24880, 24880, 24880, 59910, 46259, 46259, 46259, 63898, 55299, 55299, 55299, 1066});
    for (const Image* img :
         std::initializer_list<const Image*>{reciprocal.get(), palette.get(), premultiply.get()}) {
        EXPECT_TRUE(sameAsReference(*img, named("neutral")));
        EXPECT_TRUE(sameAsReferenceIn16Bits(*img, named("neutral")));
    }
}

TEST(ProcessImageReference, MatchesOnBothSidesOfTheGammaTable) {
    // The gamma pass reads a 16-bit temporary and uses its table from 43691 pixels on; the
    // reference computes every power.
    const Setting tableSettings[] = {
        setting("all zero", 0, 0, 0, 0, 0),
        setting("gamma 0.5", 0, 0, 0, 0, 0.5),
        setting("everything", 33, 66, 75, -20, 2.2),
    };
    for (int64_t width : {43690, 43691}) {
        Rect r = rect(7, 3, 7 + width, 4);
        Samples s(static_cast<uint32_t>(width));
        auto straight = test::straightRGBA64From(r, s, 3);
        for (const Setting& t : tableSettings) {
            EXPECT_TRUE(sameAsReference(*straight, t.filters)) << width << " wide, " << t.name;
            EXPECT_TRUE(sameAsReferenceIn16Bits(*straight, t.filters))
                << width << " wide, " << t.name;
        }
        // The first pass's kind leaves the gamma pass's source a 16-bit temporary.
        const Setting& mixed = tableSettings[2];
        for (std::string_view kind : {"rgba", "ycbcr 4:2:0"}) {
            EXPECT_TRUE(sameAsReference(*test::kindNamed(kind).make(r, s, 3), mixed.filters))
                << width << " wide, " << kind;
        }
    }
}

}  // namespace
}  // namespace walltint
