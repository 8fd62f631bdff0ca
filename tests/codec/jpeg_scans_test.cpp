// Progressive JPEG files: an ordinary one decodes, and one of more scans than any encoder
// writes is refused as the scans arrive. The files are made here with libjpeg's compressor,
// the scans repeated by splicing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/jpeg.hpp"
#include "support/in_memory.hpp"
#include "support/jpeg_encode.hpp"

namespace walltint {
namespace {

constexpr int width = 40;
constexpr int height = 24;

// progressiveGrey is a grey gradient in two scans: all DC coefficients at full precision,
// then all AC coefficients. Scans with no successive approximation may be repeated in a
// file without libjpeg seeing a bogus progression.
std::string progressiveGrey() {
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) samples.push_back(static_cast<uint8_t>(x * 6 + y * 3));
    const jpeg_scan_info scans[] = {
        {.comps_in_scan = 1, .component_index = {0}, .Ss = 0, .Se = 0, .Ah = 0, .Al = 0},
        {.comps_in_scan = 1, .component_index = {0}, .Ss = 1, .Se = 63, .Ah = 0, .Al = 0},
    };
    return test::encodeJpeg(samples, width, height, 1, [&scans](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = scans;
        cinfo.num_scans = 2;
    });
}

// withScans repeats the first scan of file, its header and its entropy-coded data up to the
// next marker, until the file holds scans scans.
std::string withScans(const std::string& file, int scans) {
    std::size_t start = file.find("\xff\xda");
    std::size_t end = start + 2;
    for (;; ++end) {
        if (file[end] != '\xff') continue;
        auto next = static_cast<unsigned char>(file[end + 1]);
        if (next != 0 && (next < 0xd0 || next > 0xd7) && end > start + 2) break;
    }
    std::string scan = file.substr(start, end - start);
    std::string repeated = file.substr(0, end);
    for (int i = 2; i < scans; ++i) repeated += scan;
    return repeated + file.substr(end);
}

std::vector<uint8_t> samples(const GrayImage& img) {
    return {img.pix.data(), img.pix.data() + img.pix.size()};
}

TEST(JpegScans, OrdinaryAndRepeatedScansDecodeAlikeUpToTheLimit) {
    const std::string ordinary = progressiveGrey();
    auto reference = decodeJpeg(bytesOf(ordinary), {});
    ASSERT_TRUE(reference.has_value()) << reference.error().text;
    auto* grey = dynamic_cast<GrayImage*>(reference->get());
    ASSERT_NE(grey, nullptr);
    ASSERT_EQ(grey->rect, rect(0, 0, width, height));
    EXPECT_NE(grey->pix[0], grey->pix[grey->pix.size() - 1]);  // the gradient came through

    for (int scans : {3, 500}) {
        SCOPED_TRACE(scans);
        std::string file = withScans(ordinary, scans);
        auto image = decodeJpeg(bytesOf(file), {});
        ASSERT_TRUE(image.has_value()) << image.error().text;
        auto* same = dynamic_cast<GrayImage*>(image->get());
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(samples(*same), samples(*grey));
    }
}

TEST(JpegScans, MoreScansThanAnyEncoderWritesAreRefused) {
    for (int scans : {501, 20000}) {
        SCOPED_TRACE(scans);
        std::string file = withScans(progressiveGrey(), scans);
        auto image = decodeJpeg(bytesOf(file), {});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, "jpeg: too many scans: more than 500");
    }
}

}  // namespace
}  // namespace walltint
