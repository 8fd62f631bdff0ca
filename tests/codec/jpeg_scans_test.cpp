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

// progressive is a grey picture of w x h pixels in two scans: all DC coefficients at full
// precision, then all AC coefficients; a gradient unless flat. Scans with no successive
// approximation may be repeated in a file without libjpeg seeing a bogus progression.
std::string progressive(int w, int h, bool flat) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            samples.push_back(flat ? 90 : static_cast<uint8_t>(x * 6 + y * 3));
    const jpeg_scan_info scans[] = {
        {.comps_in_scan = 1, .component_index = {0}, .Ss = 0, .Se = 0, .Ah = 0, .Al = 0},
        {.comps_in_scan = 1, .component_index = {0}, .Ss = 1, .Se = 63, .Ah = 0, .Al = 0},
    };
    return test::encodeJpeg(samples, w, h, 1, [&scans](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = scans;
        cinfo.num_scans = 2;
    });
}

std::string progressiveGrey() {
    return progressive(width, height, false);
}

// withScans repeats a scan of file, the first or the last of its two, its header and its
// entropy-coded data up to the next marker, until the file holds scans scans.
std::string withScans(const std::string& file, int scans, bool last = false) {
    std::size_t start = file.find("\xff\xda");
    if (last) start = file.find("\xff\xda", start + 2);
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

// A scan goes over all the blocks of a large picture in a few bytes, so a small file of many
// scans is refused long before the scans' count is reached; the few scans of real files, and
// a large file, are not.
TEST(JpegScans, ScansOfALargePictureAreBoundedByTheFilesSize) {
    // 65536 blocks, each AC scan of them a few bytes of runs of empty blocks.
    const std::string flat = progressive(2048, 2048, true);
    for (int scans : {2, 12}) {
        SCOPED_TRACE(scans);
        std::string file = withScans(flat, scans, true);
        auto image = decodeJpeg(bytesOf(file), {});
        ASSERT_TRUE(image.has_value()) << image.error().text;
        auto* grey = dynamic_cast<GrayImage*>(image->get());
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey->pix[0], 90);
        EXPECT_EQ(grey->pix[grey->pix.size() - 1], 90);
    }
    std::string bomb = withScans(flat, 100, true);
    ASSERT_LT(bomb.size(), 100'000u);
    auto refused = decodeJpeg(bytesOf(bomb), {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "jpeg: too many scans for the picture and the file's size");
    // As many scans, each of them with data for every block, are read.
    std::string large = withScans(flat, 100, false);
    auto read = decodeJpeg(bytesOf(large), {});
    EXPECT_TRUE(read.has_value()) << read.error().text;
}

}  // namespace
}  // namespace walltint
