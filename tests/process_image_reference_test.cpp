#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "image.hpp"
#include "reference_tint.hpp"

namespace walltint {
namespace {

// Samples mixes the values at the ends and the middle of a sample's range with random ones.
class Samples {
public:
    explicit Samples(uint32_t seed) : gen_(seed) {}

    uint8_t byte() {
        static constexpr uint8_t edges[] = {0, 1, 127, 128, 254, 255};
        uint32_t v = gen_();
        return v % 4 == 0 ? edges[(v >> 8) % 6] : static_cast<uint8_t>(v >> 16);
    }
    uint16_t word() {
        static constexpr uint16_t edges[] = {0, 1, 255, 256, 32767, 32768, 65534, 65535};
        uint32_t v = gen_();
        return v % 4 == 0 ? edges[(v >> 8) % 8] : static_cast<uint16_t>(v >> 16);
    }
    // Alpha is transparent, opaque or anything, a third of the time each.
    uint8_t alpha8() {
        uint32_t v = gen_() % 3;
        return v == 0 ? 0 : v == 1 ? 255 : byte();
    }
    uint16_t alpha16() {
        uint32_t v = gen_() % 3;
        return v == 0 ? 0 : v == 1 ? 65535 : word();
    }
    // Every other premultiplied colour sample stays within its alpha; the rest may exceed
    // it, as a damaged file's would.
    uint8_t premultiplied8(uint8_t a) {
        uint8_t c = byte();
        return gen_() % 2 ? static_cast<uint8_t>(c % (a + 1)) : c;
    }
    uint16_t premultiplied16(uint16_t a) {
        uint16_t c = word();
        return gen_() % 2 ? static_cast<uint16_t>(c % (a + 1)) : c;
    }
    uint32_t below(uint32_t n) { return gen_() % n; }

private:
    std::mt19937 gen_;
};

// padded gives an interleaved kind rows longer than its pixels need, so that the stride and
// the width differ.
template <class Kind>
std::unique_ptr<Kind> padded(std::unique_ptr<Kind> img) {
    Rect r = img->rect;
    img->stride = r.dx() * Kind::bytesPerPixel + 3;
    img->pix = Bytes(static_cast<std::size_t>(img->stride * r.dy()));
    return img;
}

template <class Kind, class Fill>
std::unique_ptr<Image> packed(Rect r, Fill fill) {
    auto img = padded(std::make_unique<Kind>(r));
    for (int64_t y = r.Min.Y; y < r.Max.Y; ++y) {
        for (int64_t x = r.Min.X; x < r.Max.X; ++x) fill(img->pix.data() + img->pixOffset(x, y));
    }
    return img;
}

std::unique_ptr<Image> rgba(Rect r, Samples& s) {
    return packed<RGBAImage>(r, [&s](uint8_t* p) {
        p[3] = s.alpha8();
        for (int c = 0; c < 3; ++c) p[c] = s.premultiplied8(p[3]);
    });
}

std::unique_ptr<Image> straightRGBA(Rect r, Samples& s) {
    return packed<StraightRGBAImage>(r, [&s](uint8_t* p) {
        for (int c = 0; c < 3; ++c) p[c] = s.byte();
        p[3] = s.alpha8();
    });
}

std::unique_ptr<Image> rgba64(Rect r, Samples& s) {
    return packed<RGBA64Image>(r, [&s](uint8_t* p) {
        uint16_t a = s.alpha16();
        store16(p + 6, a);
        for (int c = 0; c < 3; ++c) store16(p + 2 * c, s.premultiplied16(a));
    });
}

std::unique_ptr<Image> straightRGBA64(Rect r, Samples& s) {
    return packed<StraightRGBA64Image>(r, [&s](uint8_t* p) {
        for (int c = 0; c < 3; ++c) store16(p + 2 * c, s.word());
        store16(p + 6, s.alpha16());
    });
}

std::unique_ptr<Image> gray(Rect r, Samples& s) {
    return packed<GrayImage>(r, [&s](uint8_t* p) { p[0] = s.byte(); });
}

std::unique_ptr<Image> gray16(Rect r, Samples& s) {
    return packed<Gray16Image>(r, [&s](uint8_t* p) { store16(p, s.word()); });
}

std::unique_ptr<Image> paletted(Rect r, Samples& s) {
    std::vector<Color> palette = {{}, {65535, 65535, 65535, 65535}, {40000, 0, 0, 20000}};
    while (palette.size() < 19) {
        uint16_t a = s.alpha16();
        palette.push_back({static_cast<uint16_t>(s.word() % (a + 1u)),
                           static_cast<uint16_t>(s.word() % (a + 1u)),
                           static_cast<uint16_t>(s.word() % (a + 1u)), a});
    }
    auto img = padded(std::make_unique<PalettedImage>(r, palette));
    for (int64_t y = r.Min.Y; y < r.Max.Y; ++y) {
        for (int64_t x = r.Min.X; x < r.Max.X; ++x) {
            img->pix[static_cast<std::size_t>(img->pixOffset(x, y))] =
                static_cast<uint8_t>(s.below(static_cast<uint32_t>(palette.size())));
        }
    }
    return img;
}

std::unique_ptr<Image> cmyk(Rect r, Samples& s) {
    auto img = std::make_unique<CMYKImage>(r);
    for (std::size_t i = 0; i < img->pix.size(); ++i) img->pix[i] = s.byte();
    return img;
}

// ycbcr has planes a few bytes wider than the rectangle needs, for ratios whose chroma is
// shared by divX columns and divY rows.
std::unique_ptr<Image> ycbcr(Rect r, SubsampleRatio ratio, int64_t divX, int64_t divY, Samples& s) {
    PlaneSize luma{r.dx() + 2, r.dy()};
    PlaneSize chroma{(r.Max.X - 1) / divX - r.Min.X / divX + 1 + 3,
                     (r.Max.Y - 1) / divY - r.Min.Y / divY + 1};
    auto img = std::make_unique<YCbCrImage>(r, ratio, luma, chroma);
    for (Bytes* plane : {&img->Y, &img->Cb, &img->Cr}) {
        for (std::size_t i = 0; i < plane->size(); ++i) (*plane)[i] = s.byte();
    }
    return img;
}

struct Source {
    std::string name;
    std::unique_ptr<Image> img;
};

// sources holds every kind a decoded picture can have, away from the origin.
std::vector<Source> sources(Rect r, uint32_t seed) {
    Samples s(seed);
    std::vector<Source> out;
    out.push_back({"rgba", rgba(r, s)});
    out.push_back({"straight rgba", straightRGBA(r, s)});
    out.push_back({"rgba64", rgba64(r, s)});
    out.push_back({"straight rgba64", straightRGBA64(r, s)});
    out.push_back({"gray", gray(r, s)});
    out.push_back({"gray16", gray16(r, s)});
    out.push_back({"paletted", paletted(r, s)});
    out.push_back({"cmyk", cmyk(r, s)});
    out.push_back({"ycbcr 4:4:4", ycbcr(r, SubsampleRatio::r444, 1, 1, s)});
    out.push_back({"ycbcr 4:2:2", ycbcr(r, SubsampleRatio::r422, 2, 1, s)});
    out.push_back({"ycbcr 4:2:0", ycbcr(r, SubsampleRatio::r420, 2, 2, s)});
    out.push_back({"ycbcr 4:4:0", ycbcr(r, SubsampleRatio::r440, 1, 2, s)});
    out.push_back({"ycbcr 4:1:1", ycbcr(r, SubsampleRatio::r411, 4, 1, s)});
    out.push_back({"ycbcr 4:1:0", ycbcr(r, SubsampleRatio::r410, 4, 2, s)});
    return out;
}

struct Setting {
    std::string name;
    ImageFilters filters;
};

Setting setting(std::string name, float hue, float saturation, float strength, int64_t contrast,
                double gamma) {
    Setting s{std::move(name), {}};
    s.filters.Colorize = {hue, saturation, strength};
    s.filters.Contrast = contrast;
    s.filters.Gamma = gamma;
    return s;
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
    Config config;
    static_cast<ImageFilters&>(config) = filters;
    return sameBytes(*processImage(src, config), *reference::tint(src, filters));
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
        for (const Source& source : sources(r, static_cast<uint32_t>(r.dx()))) {
            for (const Setting& s : settings) {
                EXPECT_TRUE(sameAsReference(*source.img, s.filters))
                    << source.name << " " << r.dx() << "x" << r.dy() << ", " << s.name;
            }
        }
    }
}

TEST(ProcessImageReference, ChainMatchesInEvery16BitStep) {
    // Left of and above the origin, where chroma columns and rows are shared unevenly.
    for (const Source& source : sources(rect(-5, -3, 6, 2), 1)) {
        for (const Setting& s : settings) {
            EXPECT_TRUE(sameAsReferenceIn16Bits(*source.img, s.filters))
                << source.name << ", " << s.name;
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

// samples16 is a one-row raster of 16-bit samples, four to a pixel.
template <class Kind>
std::unique_ptr<Image> samples16(const std::vector<uint16_t>& samples) {
    auto img = std::make_unique<Kind>(rect(0, 0, static_cast<int64_t>(samples.size() / 4), 1));
    for (std::size_t i = 0; i < samples.size(); ++i) store16(&img->pix[2 * i], samples[i]);
    return img;
}

TEST(ProcessImageReference, MatchesWhereOneReorderedFloatOperationShows) {
    // Found by search: dividing these premultiplied samples by their alpha directly, instead
    // of multiplying by the rounded reciprocal, moves them by one 16-bit step.
    auto reciprocal = samples16<RGBA64Image>({4252, 4755, 7422, 40005, 11095, 13259, 13762, 40005});
    // Palette colours are divided the same way.
    auto palette = std::make_unique<PalettedImage>(
        rect(0, 0, 2, 1),
        std::vector<Color>{{4252, 4755, 7422, 40005}, {11095, 13259, 13762, 40005}});
    palette->pix[1] = 1;
    // And premultiplying these by alpha and then by 255, instead of by alpha * 255 at once,
    // moves them by one 8-bit step.
    auto premultiply = samples16<StraightRGBA64Image>(
        {19741, 19741, 19741, 31994, 64247, 64247, 64247, 49940, 11296, 11296, 11296, 52931,
         24880, 24880, 24880, 59910, 46259, 46259, 46259, 63898, 55299, 55299, 55299, 1066});
    for (const Image* img :
         {reciprocal.get(), static_cast<Image*>(palette.get()), premultiply.get()}) {
        EXPECT_TRUE(sameAsReference(*img, named("neutral")));
        EXPECT_TRUE(sameAsReferenceIn16Bits(*img, named("neutral")));
    }
}

TEST(ProcessImageReference, MatchesOnBothSidesOfTheGammaTable) {
    // The gamma pass reads a 16-bit temporary and uses its table from 43691 pixels on.
    const Setting tableSettings[] = {
        setting("all zero", 0, 0, 0, 0, 0),
        setting("gamma 0.5", 0, 0, 0, 0, 0.5),
        setting("everything", 33, 66, 75, -20, 2.2),
    };
    for (int64_t width : {43690, 43691}) {
        Rect r = rect(7, 3, 7 + width, 4);
        Samples s(static_cast<uint32_t>(width));
        auto straight = straightRGBA64(r, s);
        for (const Setting& t : tableSettings) {
            EXPECT_TRUE(sameAsReference(*straight, t.filters)) << width << " wide, " << t.name;
            EXPECT_TRUE(sameAsReferenceIn16Bits(*straight, t.filters))
                << width << " wide, " << t.name;
        }
        // The first pass's kind leaves the gamma pass's source a 16-bit temporary.
        const Setting& mixed = tableSettings[2];
        EXPECT_TRUE(sameAsReference(*rgba(r, s), mixed.filters)) << width << " wide, rgba";
        EXPECT_TRUE(sameAsReference(*ycbcr(r, SubsampleRatio::r420, 2, 2, s), mixed.filters))
            << width << " wide, ycbcr 4:2:0";
    }
}

}  // namespace
}  // namespace walltint
