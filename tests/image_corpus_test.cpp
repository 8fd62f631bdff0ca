// Every picture of tests/corpus, broken or unusual, goes through the whole program: it
// gives a correct cache file or the decode step's fatal line, nothing else, and a failed
// run leaves the cache empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/png_reader.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

const std::string corpus = std::string(WALLTINT_SOURCE_DIR) + "/tests/corpus/";

std::vector<uint8_t> bytesOf(const std::string& path) {
    auto content = readFile(path);
    EXPECT_TRUE(content.has_value()) << path;
    return content ? std::vector<uint8_t>(content->begin(), content->end())
                   : std::vector<uint8_t>{};
}

enum class Outcome {
    sourcePixels,  // the cache holds the source's pixels, as an independent decoder reads them
    flatColor,     // the cache holds one colour everywhere, within two levels
    decodes,       // the cache decodes to a picture of the given size
    fatal,         // the decode step's fatal line, its text matching the pattern
};

struct Case {
    std::string file;
    Outcome outcome;
    std::string fatal = {};          // for fatal
    std::vector<int> rgb = {};       // for flatColor
    uint32_t width = 0, height = 0;  // for decodes and flatColor
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"gradient.png", Outcome::sourcePixels},
        {"interlaced.png", Outcome::sourcePixels},
        {"rgb16.png", Outcome::sourcePixels},
        {"gray16.png", Outcome::sourcePixels},
        {"paletted1.png", Outcome::sourcePixels},
        {"empty-idat.png", Outcome::sourcePixels},
        {"gradient.jpg", Outcome::decodes, "", {}, 64, 48},
        // Inks 20, 140, 200, 40 of 255, through the ink subtraction.
        {"cmyk.jpg", Outcome::flatColor, "", {198, 97, 46}, 16, 16},
        {"truncated.png", Outcome::fatal, "png: unexpected end of file"},
        {"bad-crc.png", Outcome::fatal, "png: IDAT: CRC error"},
        {"bad-zlib.png", Outcome::fatal, "png: IDAT: invalid block type"},
        {"empty-ihdr.png", Outcome::fatal, "png: IHDR: invalid"},
        {"huge.png", Outcome::fatal,
         "png: image too large: 65535x65535 needs 112\\.0 GiB of memory to tint, more than the "
         "[0-9.]+ GiB this process can use"},
        {"overflow.png", Outcome::fatal, "png: Invalid IHDR data"},
        {"truncated.jpg", Outcome::fatal, "jpeg: Premature end of JPEG file"},
        // Its planes are padded to whole blocks of 32 rows and columns.
        {"huge.jpg", Outcome::fatal,
         "jpeg: image too large: 65504x65504 needs 91\\.9 GiB of memory to tint, more than the "
         "[0-9.]+ GiB this process can use"},
        {"precision12.jpg", Outcome::fatal, "jpeg: Unsupported JPEG data precision 12"},
        {"cmyk-no-adobe.jpg", Outcome::fatal, "jpeg: four components without an Adobe marker"},
    };
    return all;
}

// The corpus and the table list the same pictures, so none goes untested.
TEST(ImageCorpus, EveryPictureHasAnExpectedOutcome) {
    std::set<std::string> listed, committed;
    for (const Case& c : cases()) listed.insert(c.file);
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::string name = entry.path().filename().string();
        if (name != "make-corpus") committed.insert(name);
    }
    EXPECT_EQ(listed, committed);
}

TEST(ImageCorpus, EachPictureGivesACorrectCacheFileOrTheDecodeFatalLine) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.file);
        test::WalltintRun run;
        auto source = readFile(corpus + c.file);
        ASSERT_TRUE(source.has_value());
        run.picture(c.file, *source);
        std::string cache = run.cachePath(c.file.substr(0, c.file.rfind('.')));
        test::RunOutcome r = run.run();

        if (c.outcome == Outcome::fatal) {
            EXPECT_EQ(r.status, 1);
            std::smatch last;
            std::regex line(
                R"((?:^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (decode failed: [^\n]*)\n$)");
            ASSERT_TRUE(std::regex_search(r.err, last, line)) << r.err;
            EXPECT_TRUE(std::regex_match(last[1].str(), std::regex("decode failed: " + c.fatal)))
                << last[1];
            EXPECT_TRUE(std::filesystem::is_empty(run.images()));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        DecodedPng cached = decodePngIndependently(bytesOf(cache));
        ASSERT_EQ(cached.error, "");
        switch (c.outcome) {
            case Outcome::sourcePixels: {
                DecodedPng expected = decodePngIndependently(bytesOf(corpus + c.file));
                ASSERT_EQ(expected.error, "");
                EXPECT_EQ(cached.width, expected.width);
                EXPECT_EQ(cached.height, expected.height);
                EXPECT_EQ(cached.rgba, expected.rgba);
                break;
            }
            case Outcome::flatColor:
                for (std::size_t i = 0; i < cached.rgba.size(); ++i) {
                    int want = i % 4 == 3 ? 255 : c.rgb[i % 4];
                    ASSERT_LE(std::abs(cached.rgba[i] - want), 2) << "byte " << i;
                }
                [[fallthrough]];
            default:
                EXPECT_EQ(cached.width, c.width);
                EXPECT_EQ(cached.height, c.height);
        }
    }
}

}  // namespace
}  // namespace walltint
