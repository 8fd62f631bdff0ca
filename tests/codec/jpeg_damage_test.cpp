// Files whose damage libjpeg only warns about and then covers with made-up data: each must
// fail to decode instead of giving a picture grey where the data went wrong. The files are
// made here with libjpeg's compressor, each spoilt in one byte.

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

// grey encodes a grey gradient as configure sets the compressor up.
std::string grey(const std::function<void(jpeg_compress_struct&)>& configure) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) samples.push_back(static_cast<uint8_t>(x * 6 + y * 3));
    return test::encodeJpeg(samples, width, height, 1, configure);
}

// withRestarts places a restart marker after every two blocks.
std::string withRestarts() {
    return grey([](jpeg_compress_struct& cinfo) { cinfo.restart_interval = 2; });
}

// progressive codes all DC coefficients in one scan, then all AC coefficients in another.
std::string progressive() {
    static const jpeg_scan_info scans[] = {
        {.comps_in_scan = 1, .component_index = {0}, .Ss = 0, .Se = 0, .Ah = 0, .Al = 0},
        {.comps_in_scan = 1, .component_index = {0}, .Ss = 1, .Se = 63, .Ah = 0, .Al = 0},
    };
    return grey([](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = scans;
        cinfo.num_scans = 2;
    });
}

// scanParameters is the offset of the last scan header's spectral selection and successive
// approximation bytes: Ss, Se, then Ah and Al in one byte.
std::size_t scanParameters(const std::string& file) {
    std::size_t sos = file.rfind("\xff\xda");
    auto components = static_cast<std::size_t>(static_cast<unsigned char>(file[sos + 4]));
    return sos + 5 + 2 * components;
}

// renumberedRestart writes the first restart marker as the fourth: the decoder expects RST0
// and must look for its place in the data again.
std::string renumberedRestart() {
    std::string file = withRestarts();
    std::size_t marker = file.find("\xff\xd0", file.find("\xff\xda"));
    file[marker + 1] = '\xd3';
    return file;
}

// refinementFirst marks the AC scan as refining a bit no earlier scan has sent.
std::string refinementFirst() {
    std::string file = progressive();
    file[scanParameters(file) + 2] = '\x10';  // Ah 1, Al 0
    return file;
}

// partialSequentialScan makes the one scan of a baseline file end its spectral selection at
// coefficient 62, which only progressive files may do.
std::string partialSequentialScan() {
    std::string file = grey([](jpeg_compress_struct&) {});
    file[scanParameters(file) + 1] = '\x3e';
    return file;
}

TEST(JpegDamage, WarningsAboutMadeUpDataFailTheDecode) {
    struct Case {
        const char* name;
        std::string file;
        const char* text;
    } cases[] = {
        {"restart marker out of sequence", renumberedRestart(),
         "jpeg: Corrupt JPEG data: found marker 0xd3 instead of RST0"},
        {"refinement of a bit never sent", refinementFirst(),
         "jpeg: Inconsistent progression sequence for component 0 coefficient 1"},
        {"partial scan in a sequential file", partialSequentialScan(),
         "jpeg: Invalid SOS parameters for sequential JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decodeJpeg(bytesOf(c.file), {});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, c.text);
    }
}

// The same files unspoilt decode, so each failure above comes from its one changed byte.
TEST(JpegDamage, TheFilesDecodeBeforeTheyAreSpoilt) {
    for (const std::string& file :
         {withRestarts(), progressive(), grey([](jpeg_compress_struct&) {})}) {
        auto image = decodeJpeg(bytesOf(file), {});
        ASSERT_TRUE(image.has_value()) << image.error().text;
        EXPECT_EQ((*image)->bounds(), rect(0, 0, width, height));
    }
}

}  // namespace
}  // namespace walltint
