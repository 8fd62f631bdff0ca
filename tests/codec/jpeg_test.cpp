#include "codec/jpeg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "support/fixtures.hpp"
#include "support/in_memory.hpp"

namespace walltint {
namespace {

std::unique_ptr<Image> decodeFixture(const std::string& name) {
    std::string data = readFixture(name);
    EXPECT_FALSE(data.empty()) << name;
    auto image = decodeJpeg(bytesOf(data), {});
    EXPECT_TRUE(image.has_value()) << name << ": " << (image ? "" : image.error().text);
    return image ? std::move(*image) : nullptr;
}

uint8_t sample(const std::string& samples, int64_t index) {
    return static_cast<uint8_t>(samples[static_cast<std::size_t>(index)]);
}

// libjpegRGB converts a YCbCr sample with libjpeg's own integer arithmetic, so that planes
// can be checked against djpeg's RGB output exactly.
std::array<int, 3> libjpegRGB(int y, int cb, int cr) {
    auto fix = [](double v) { return static_cast<int64_t>(v * 65536 + 0.5); };
    constexpr int64_t half = 1 << 15;
    cb -= 128;
    cr -= 128;
    auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); };
    return {clamp(y + ((fix(1.40200) * cr + half) >> 16)),
            clamp(y + ((-fix(0.34414) * cb - fix(0.71414) * cr + half) >> 16)),
            clamp(y + ((fix(1.77200) * cb + half) >> 16))};
}

struct YCbCrCase {
    const char* name;
    SubsampleRatio ratio;
    int64_t width = 17;
    int64_t height = 13;
};

void PrintTo(const YCbCrCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegYCbCr : public testing::TestWithParam<YCbCrCase> {};

// The raw planes hold what libjpeg decodes: the luma plane equals djpeg's grey output, and
// each pixel's luma with the chroma sample the ratio assigns to it gives djpeg's colour
// (which, without smoothing, repeats each chroma sample over the pixels it covers).
TEST_P(JpegYCbCr, PlanesMatchDjpeg) {
    const YCbCrCase& c = GetParam();
    std::string name = c.name;
    auto image = decodeFixture(name + ".jpg");
    auto* ycc = dynamic_cast<YCbCrImage*>(image.get());
    ASSERT_NE(ycc, nullptr);
    EXPECT_EQ(ycc->ratio, c.ratio);
    ASSERT_EQ(ycc->rect, rect(0, 0, c.width, c.height));
    std::string luma = readFixture(name + ".y");
    std::string rgb = readFixture(name + ".rgb");
    ASSERT_EQ(luma.size(), static_cast<std::size_t>(c.width * c.height));
    ASSERT_EQ(rgb.size(), luma.size() * 3);
    int wrongLuma = 0;
    int wrongColour = 0;
    for (int64_t y = 0; y < c.height; ++y) {
        for (int64_t x = 0; x < c.width; ++x) {
            int64_t i = y * c.width + x;
            uint8_t yy = ycc->Y[static_cast<std::size_t>(ycc->yOffset(x, y))];
            std::size_t ci = static_cast<std::size_t>(ycc->cOffset(x, y));
            wrongLuma += yy != sample(luma, i);
            auto want = libjpegRGB(yy, ycc->Cb[ci], ycc->Cr[ci]);
            for (int k = 0; k < 3; ++k) wrongColour += want[k] != sample(rgb, 3 * i + k);
        }
    }
    EXPECT_EQ(wrongLuma, 0);
    EXPECT_EQ(wrongColour, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JpegYCbCr,
    testing::Values(
        YCbCrCase{"ycc444", SubsampleRatio::r444}, YCbCrCase{"ycc422", SubsampleRatio::r422},
        YCbCrCase{"ycc420", SubsampleRatio::r420}, YCbCrCase{"ycc440", SubsampleRatio::r440},
        YCbCrCase{"ycc411", SubsampleRatio::r411}, YCbCrCase{"ycc410", SubsampleRatio::r410},
        // Equal luma and chroma factors of 2x1 mean no subsampling.
        YCbCrCase{"ycc444-factors2x1", SubsampleRatio::r444},
        YCbCrCase{"ycc420-progressive", SubsampleRatio::r420},
        YCbCrCase{"ycc420-restarts", SubsampleRatio::r420},
        YCbCrCase{"ycc420-1x1", SubsampleRatio::r420, 1, 1},
        // Its orientation tag asks for a quarter turn, which is not applied.
        YCbCrCase{"ycc420-orientation", SubsampleRatio::r420}),
    [](const testing::TestParamInfo<YCbCrCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Jpeg, GreyFileGivesGrayImageOfDjpegSamples) {
    auto image = decodeFixture("gray.jpg");
    auto* gray = dynamic_cast<GrayImage*>(image.get());
    ASSERT_NE(gray, nullptr);
    ASSERT_EQ(gray->rect, rect(0, 0, 17, 13));
    std::string want = readFixture("gray.gray");
    EXPECT_EQ(std::string(gray->pix.data(), gray->pix.data() + gray->pix.size()), want);
}

// Every way of saying "these are R, G and B" gives the stored samples, opaque. Patched
// copies of one file share its reference.
TEST(Jpeg, RGBFilesGiveOpaqueRGBAImage) {
    std::string want = readFixture("rgb-adobe.rgb");
    ASSERT_EQ(want.size(), 17u * 13 * 3);
    for (const char* name : {"rgb-adobe.jpg",                 // Adobe transform 0, ids R, G, B
                             "rgb-ids.jpg",                   // ids R, G, B, no Adobe marker
                             "rgb-adobe-transform1.jpg",      // ids R, G, B win over transform 1
                             "rgb-adobe-numeric-ids.jpg"}) {  // transform 0, ids 1, 2, 3
        SCOPED_TRACE(name);
        auto image = decodeFixture(name);
        auto* rgba = dynamic_cast<RGBAImage*>(image.get());
        ASSERT_NE(rgba, nullptr);
        ASSERT_EQ(rgba->rect, rect(0, 0, 17, 13));
        int wrong = 0;
        for (std::size_t i = 0; i < 17 * 13; ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                wrong += rgba->pix[4 * i + k] != sample(want, 3 * i + k);
            wrong += rgba->pix[4 * i + 3] != 255;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Jpeg, JfifMarkerMakesRGBIdsYCbCr) {
    auto image = decodeFixture("rgb-ids-jfif.jpg");
    auto* ycc = dynamic_cast<YCbCrImage*>(image.get());
    ASSERT_NE(ycc, nullptr);
    EXPECT_EQ(ycc->ratio, SubsampleRatio::r444);
}

// Adobe files store inverted inks; the image holds the true amounts, as Pillow reads them.
TEST(Jpeg, AdobeFourComponentFilesGiveTrueInks) {
    for (const char* name : {"cmyk", "ycck"}) {
        SCOPED_TRACE(name);
        auto image = decodeFixture(std::string(name) + ".jpg");
        auto* cmyk = dynamic_cast<CMYKImage*>(image.get());
        ASSERT_NE(cmyk, nullptr);
        ASSERT_EQ(cmyk->rect, rect(0, 0, 17, 13));
        std::string want = readFixture(std::string(name) + ".cmyk");
        EXPECT_EQ(std::string(cmyk->pix.data(), cmyk->pix.data() + cmyk->pix.size()), want);
    }
}

// The CMYK fixture was made from photo.rgb with ink = 255 - colour and no black, so its
// colours come back close to the photo's; inverted inks would come back far off.
TEST(Jpeg, CmykColoursFollowTheSource) {
    auto image = decodeFixture("cmyk.jpg");
    ASSERT_NE(image, nullptr);
    std::string photo = readFixture("photo.rgb");
    ASSERT_EQ(photo.size(), 17u * 13 * 3);
    int worst = 0;
    for (int64_t y = 0; y < 13; ++y) {
        for (int64_t x = 0; x < 17; ++x) {
            Color c = image->at(x, y);
            int64_t i = 3 * (y * 17 + x);
            worst = std::max({worst, std::abs((c.r >> 8) - sample(photo, i)),
                              std::abs((c.g >> 8) - sample(photo, i + 1)),
                              std::abs((c.b >> 8) - sample(photo, i + 2))});
        }
    }
    EXPECT_LE(worst, 24);
}

// Damaged files fail instead of decoding with grey where the data ran out; unsupported
// layouts fail instead of decoding as something else.
TEST(Jpeg, RefusedFilesFailWithTheirReason) {
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {
             Case{"cmyk-no-adobe.jpg", "jpeg: four components without an Adobe marker"},
             Case{"precision12.jpg", "jpeg: unsupported sample precision 12"},
             Case{"sampling-3x1.jpg", "jpeg: unsupported chroma subsampling"},
             Case{"sampling-unequal-chroma.jpg", "jpeg: unsupported chroma subsampling"},
             Case{"sampling-chroma-above-luma.jpg", "jpeg: unsupported chroma subsampling"},
             Case{"truncated.jpg", "jpeg: Premature end of JPEG file"},
             Case{"no-eoi.jpg", "jpeg: Premature end of JPEG file"},
             Case{"marker-in-data.jpg", "jpeg: Corrupt JPEG data: premature end of data segment"},
             Case{"bad-huffman.jpg", "jpeg: Corrupt JPEG data: bad Huffman code"},
         }) {
        SCOPED_TRACE(c.name);
        std::string data = readFixture(c.name);
        ASSERT_FALSE(data.empty());
        auto image = decodeJpeg(bytesOf(data), {});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, c.text);
    }
}

TEST(Jpeg, NonsenseFailsWithLibjpegsText) {
    for (std::string_view data : {std::string_view(""), std::string_view("\xff\xd8"),
                                  std::string_view("\xff\xd8\xff\xc0\x00\x02garbage")}) {
        auto image = decodeJpeg(bytesOf(data), {});
        ASSERT_FALSE(image.has_value());
        EXPECT_TRUE(image.error().text.starts_with("jpeg: ")) << image.error().text;
        EXPECT_GT(image.error().text.size(), 6u);
    }
}

}  // namespace
}  // namespace walltint
