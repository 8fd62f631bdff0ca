// Every picture of tests/corpus, broken or unusual, goes through the whole program: it
// gives a correct cache file or the decode step's fatal line, nothing else, and a failed
// run leaves the cache empty.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "raster/raster_alloc.hpp"
#include "reference/png_reader.hpp"
#include "support/in_memory.hpp"
#include "support/walltint_run.hpp"
#include "sys/thread_stacks.hpp"

namespace walltint {
namespace {

const std::string corpus = std::string(WALLTINT_SOURCE_DIR) + "/tests/corpus/";

enum class Outcome {
    sourcePixels,  // the cache holds the source's pixels, as an independent decoder reads them
    flatColor,     // the cache holds one colour everywhere, within two levels
    decodes,       // the cache decodes to a picture of the given size
    fatal,         // the decode step's fatal line, its text matching the pattern
};

struct Case {
    std::string file;
    Outcome outcome;
    std::string fatal = {};     // for fatal
    std::vector<int> rgb = {};  // for flatColor
    uint32_t width = 0;         // for decodes and flatColor
    uint32_t height = 0;
    uint64_t needs = 0;  // for a picture refused for its size: the bytes it needs
};

// processors is how many processors the run may use, and so how many bands the filters cut.
int64_t processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

// needs is what the whole run holds for a picture of width x height whose raster stores
// stored x stored pixels of bytesPerPixel: besides it, a 16-bit RGBA temporary of 8 bytes a
// pixel and the 8-bit result of 4; for each band a row of float RGBA pixels of 16 bytes and a
// worker's stack; and 8 MiB of tables and buffers.
uint64_t needs(int64_t width, int64_t height, int64_t stored, int64_t bytesPerPixel) {
    return uint64_t(stored * stored * bytesPerPixel + width * height * (8 + 4) +
                    (width * 16 + static_cast<int64_t>(workerStackBytes())) * processors() +
                    (int64_t{8} << 20));
}

// tooLarge matches the guard's failure for a picture of width x height needing bytes.
std::string tooLarge(int64_t width, int64_t height, uint64_t bytes) {
    return "image too large: " + std::to_string(width) + "x" + std::to_string(height) + " needs " +
           std::to_string((bytes + (1 << 20) - 1) >> 20) +
           " MiB of memory to tint, more than the [0-9]+ MiB this process can use";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {.file = "gradient.png", .outcome = Outcome::sourcePixels},
        {.file = "interlaced.png", .outcome = Outcome::sourcePixels},
        {.file = "rgb16.png", .outcome = Outcome::sourcePixels},
        {.file = "gray16.png", .outcome = Outcome::sourcePixels},
        {.file = "paletted1.png", .outcome = Outcome::sourcePixels},
        {.file = "empty-idat.png", .outcome = Outcome::sourcePixels},
        {.file = "gradient.jpg", .outcome = Outcome::decodes, .width = 64, .height = 48},
        // Inks 20, 140, 200, 40 of 255, through the ink subtraction.
        {.file = "cmyk.jpg",
         .outcome = Outcome::flatColor,
         .rgb = {198, 97, 46},
         .width = 16,
         .height = 16},
        {.file = "truncated.png",
         .outcome = Outcome::fatal,
         .fatal = "png: unexpected end of file"},
        {.file = "bad-crc.png", .outcome = Outcome::fatal, .fatal = "png: IDAT: CRC error"},
        {.file = "bad-zlib.png",
         .outcome = Outcome::fatal,
         .fatal = "png: IDAT: invalid block type"},
        // libpng names the chunk, then its reason, worded anew in 1.6.59 ("too short").
        {.file = "empty-ihdr.png", .outcome = Outcome::fatal, .fatal = "png: IHDR: .+"},
        {.file = "huge.png",
         .outcome = Outcome::fatal,
         .fatal = "png: " + tooLarge(65535, 65535, needs(65535, 65535, 65535, 8)),
         .needs = needs(65535, 65535, 65535, 8)},
        // The format's largest sizes: the memory, not the decoder, refuses them.
        {.file = "overflow.png",
         .outcome = Outcome::fatal,
         .fatal = "png: image too large: 2147483647x2147483647"},
        {.file = "truncated.jpg",
         .outcome = Outcome::fatal,
         .fatal = "jpeg: Premature end of JPEG file"},
        // Its planes are padded to whole blocks of 16 rows and columns; the failure names
        // the picture's own size.
        {.file = "huge.jpg",
         .outcome = Outcome::fatal,
         .fatal = "jpeg: " + tooLarge(65500, 65500, needs(65500, 65500, 65504, 3)),
         .needs = needs(65500, 65500, 65504, 3)},
        {.file = "progressive.jpg",
         .outcome = Outcome::flatColor,
         .rgb = {128, 128, 128},
         .width = 16,
         .height = 16},
        {.file = "scan-bomb.jpg",
         .outcome = Outcome::fatal,
         .fatal = "jpeg: too many scans: more than 500"},
        {.file = "precision12.jpg",
         .outcome = Outcome::fatal,
         .fatal = "jpeg: unsupported sample precision 12"},
        {.file = "cmyk-no-adobe.jpg",
         .outcome = Outcome::fatal,
         .fatal = "jpeg: four components without an Adobe marker"},
        {.file = "gradient.bmp", .outcome = Outcome::decodes, .width = 9, .height = 6},
        {.file = "flat-rle8.bmp",
         .outcome = Outcome::flatColor,
         .rgb = {198, 97, 46},
         .width = 16,
         .height = 16},
        {.file = "truncated.bmp", .outcome = Outcome::fatal, .fatal = "bmp: truncated file"},
        {.file = "huge.bmp",
         .outcome = Outcome::fatal,
         .fatal = "bmp: " + tooLarge(65535, 65535, needs(65535, 65535, 65535, 4)),
         .needs = needs(65535, 65535, 65535, 4)},
        {.file = "os2.bmp", .outcome = Outcome::decodes, .width = 9, .height = 6},
        // Its first run goes past its row's end, and what lies past is dropped.
        {.file = "rle-overrun.bmp",
         .outcome = Outcome::flatColor,
         .rgb = {198, 97, 46},
         .width = 16,
         .height = 16},
        {.file = "flat.webp",
         .outcome = Outcome::flatColor,
         .rgb = {198, 97, 46},
         .width = 16,
         .height = 16},
        {.file = "truncated.webp", .outcome = Outcome::fatal, .fatal = "webp: truncated file"},
        // An animation's canvas, not its small first frame, is what the picture needs.
        {.file = "huge.webp",
         .outcome = Outcome::fatal,
         .fatal = "webp: " + tooLarge(65535, 65535, needs(65535, 65535, 65535, 4)),
         .needs = needs(65535, 65535, 65535, 4)},
        // A RIFF file of another form is no WebP file.
        {.file = "sound.webp", .outcome = Outcome::fatal, .fatal = "image: unknown format"},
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
        if (c.needs != 0 && c.needs <= usableMemory()) {
            std::cout << c.file << " skipped: it fits in the memory of this machine\n";
            continue;
        }
        test::WalltintRun run;
        auto source = readFile(corpus + c.file);
        ASSERT_TRUE(source.has_value());
        run.picture(c.file, *source);
        std::string cache = run.cachePath(c.file.substr(0, c.file.rfind('.')));
        test::RunOutcome r = run.run();

        if (c.outcome == Outcome::fatal) {
            EXPECT_EQ(r.status, 1);
            std::smatch last;
            std::regex line(R"((?:^|\n))" + test::logStamp + R"((decode failed: [^\n]*)\n$)");
            ASSERT_TRUE(std::regex_search(r.err, last, line)) << r.err;
            EXPECT_TRUE(std::regex_match(last[1].str(), std::regex("decode failed: " + c.fatal)))
                << last[1];
            EXPECT_TRUE(std::filesystem::is_empty(run.images()));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        DecodedPng cached = decodePngFileIndependently(cache);
        ASSERT_EQ(cached.error, "");
        switch (c.outcome) {
            case Outcome::sourcePixels: {
                DecodedPng expected = decodePngFileIndependently(corpus + c.file);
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
