/*
 * Runs picture loading and cache saving against real files, mostly in a temporary directory made
 * afresh for each test. The loading tests go through loadImage, which joins opening and decoding,
 * and check the type of image that comes out or the exact error text. The saving tests go through
 * saveLogged, which joins creating and filling the cache file. They then look at the result, the
 * log line, the directory's entries and the bytes on disk, so a leftover temporary or a damaged
 * earlier file shows up as a failure.
 */
#include "image.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "reference/png_reader.hpp"
#include "support/file_faults.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/temp_dir.hpp"

namespace walltint {
namespace {

// loadImage opens and decodes the picture at path as the run does, failing with the text of
// the step that failed.
Result<std::unique_ptr<Image>> loadImage(const std::string& path) {
    auto file = openImage(path);
    if (!file) return std::unexpected(file.error());
    // The open file is moved into the decoder, so it must not be used here afterwards.
    return decodeImage(std::move(*file));
}

// The leading bytes pick the decoder, whatever the name says.
TEST(LoadImage, ContentNotNameChoosesTheDecoder) {
    // Each fixture is stored under another format's extension. The dynamic_cast gives null for any
    // other image type, so a decoder chosen by name would fail here even if it managed to decode.
    test::TempDir dir;
    auto jpeg = loadImage(dir.write("photo.png", readFixture("ycc420.jpg")));
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
    EXPECT_NE(dynamic_cast<YCbCrImage*>(jpeg->get()), nullptr);
    auto png = loadImage(dir.write("picture.jpg", readFixture("rgba8.png")));
    ASSERT_TRUE(png.has_value()) << png.error().text;
    EXPECT_NE(dynamic_cast<StraightRGBAImage*>(png->get()), nullptr);
    auto webp = loadImage(dir.write("photo.bmp", readFixture("lossy.webp")));
    ASSERT_TRUE(webp.has_value()) << webp.error().text;
    EXPECT_NE(dynamic_cast<RGBAImage*>(webp->get()), nullptr);
    auto bmp = loadImage(dir.write("picture.webp", readFixture("palette8.bmp")));
    ASSERT_TRUE(bmp.has_value()) << bmp.error().text;
    EXPECT_NE(dynamic_cast<PalettedImage*>(bmp->get()), nullptr);
}

TEST(LoadImage, UnknownContentIsAnUnknownFormat) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& c : {
             // The length is given because the content holds zero bytes: without it the string
             // would end after "RIFF\x24", 5 bytes instead of 16, and the form name WAVE would
             // never be tested.
             Case{"a.webp", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16)},  // sound
             Case{"b.webp", "RIFF"},
             Case{"a.bmp", "BAD"},
             Case{"a.gif", "GIF89a\x01\x00\x01\x00"},
             Case{"a.jpg", "just some text"},
             Case{"empty.png", ""},
             Case{"half-signature.png", "\x89PNG"},
         }) {
        SCOPED_TRACE(c.name);
        auto image = loadImage(dir.write(c.name, c.content));
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, "image: unknown format");
    }
    // A directory opens but cannot be read.
    auto image = loadImage(dir.path());
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().text, "image: unknown format");
}

// The leading bytes alone tell an unknown format: the rest of such a source is never
// waited for, however long it goes on.
TEST(LoadImage, UnknownFormatIsToldWithoutReadingToTheEnd) {
    test::TempDir dir;
    std::string endless = dir / "endless.png";
    ASSERT_EQ(::mkfifo(endless.c_str(), 0600), 0);
    std::promise<void> loaded;
    std::future<void> returned = loaded.get_future();
    // Written by the writer thread and read here only after join, so it needs no lock.
    bool openUntilReturned = false;
    std::thread writer([&] {
        // Read and write, which never waits for a reader: loadImage may have come and gone.
        int fd = ::open(endless.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "GIF89a\x01\x00\x01\x00", 10), 10);
        // The source stays open until loadImage returns; a reader that waits for its end
        // gets it after a minute, and the test fails instead of hanging.
        openUntilReturned = returned.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        ::close(fd);
    });
    auto image = loadImage(endless);
    // Must come before join: the writer holds the pipe open until this signal, so joining first
    // would sit out its full minute and leave openUntilReturned false.
    loaded.set_value();
    writer.join();
    EXPECT_TRUE(openUntilReturned);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().text, "image: unknown format");
}

// The prefix of each text also shows which decoder reported the failure.
TEST(LoadImage, DecoderFailuresAreDecodeFailures) {
    auto jpeg = loadImage(fixturePath("truncated.jpg"));
    ASSERT_FALSE(jpeg.has_value());
    EXPECT_EQ(jpeg.error().text, "jpeg: Premature end of JPEG file");
    auto png = loadImage(fixturePath("bad-idat-crc.png"));
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error().text, "png: IDAT: CRC error");
    auto webp = loadImage(fixturePath("truncated.webp"));
    ASSERT_FALSE(webp.has_value());
    EXPECT_EQ(webp.error().text, "webp: truncated file");
    auto bmp = loadImage(fixturePath("rle8-truncated.bmp"));
    ASSERT_FALSE(bmp.has_value());
    EXPECT_EQ(bmp.error().text, "bmp: truncated file");
}

TEST(LoadImage, MissingFileIsAnOpenFailure) {
    test::TempDir dir;
    auto image = loadImage(dir.path() + "/missing.jpg");
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().text, "open " + dir.path() + "/missing.jpg: No such file or directory");
}

// Colours wrap at 256: x = 37 gives 259, stored as 3. Alpha stays 255, where colours scaled by
// alpha equal unscaled ones, so a test can compare pix directly with the bytes of a decoded PNG.
RGBAImage opaqueGradient(int64_t width, int64_t height) {
    RGBAImage img(rect(0, 0, width, height));
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = img.pix.data() + img.pixOffset(x, y);
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = 255;
        }
    return img;
}

// saveLogged creates the cache file at path and saves img into it, as the run does, and
// returns the result with what it wrote on standard error.
std::pair<Result<void>, std::string> saveLogged(const std::string& path, const RGBAImage& img) {
    testing::internal::CaptureStderr();
    // One path serves as both full and relative, so the log line and the error texts name exactly
    // what the test passed in.
    auto file = createCache({.full = path, .relative = path});
    // When creation fails, saveImage is not called and the creation error becomes the result.
    Result<void> result = file ? saveImage(std::move(*file), img) : std::unexpected(file.error());
    return {result, testing::internal::GetCapturedStderr()};
}

TEST(SaveImage, WritesThePictureWithTheUsualPermissions) {
    test::TempDir dir;
    // A file mode of 0666 less this mask leaves the 0640 expected below; a file left at a private
    // 0600 would fail the check.
    test::UmaskScope mask(0027);
    RGBAImage img = opaqueGradient(40, 30);
    auto [result, log] = saveLogged(dir / "pic", img);
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_TRUE(log.ends_with(" new filename:  " + (dir / "pic") + "\n")) << log;

    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
    struct stat st;
    ASSERT_EQ(::stat((dir / "pic").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    DecodedPng png = decodePngFileIndependently(dir / "pic");
    ASSERT_EQ(png.error, "");
    // The sizes are asserted first because std::equal takes no end for pix: it reads as many bytes
    // there as the decoded picture has, 40 x 30 x 4 = 4800.
    ASSERT_EQ(png.width, 40u);
    ASSERT_EQ(png.height, 30u);
    EXPECT_TRUE(std::equal(png.rgba.begin(), png.rgba.end(), img.pix.data()));
}

TEST(SaveImage, ReplacesAnExistingFile) {
    test::TempDir dir;
    test::writeFile(dir / "pic", "stale");
    ASSERT_TRUE(saveLogged(dir / "pic", opaqueGradient(4, 4)).first.has_value());
    EXPECT_EQ(decodePngFileIndependently(dir / "pic").error, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
}

TEST(SaveImage, FailuresLeaveNoFileBehind) {
    test::TempDir dir;
    ::mkdir((dir / "sub").c_str(), 0777);
    test::writeFile(dir / "old", "previous picture");
    struct Case {
        std::string path;
        RGBAImage img;
        std::string fatal;
    };
    // The first two paths fail with an open error, the last two on a picture of width 0. Of those,
    // one has no earlier file and must leave none, the other must leave the old content as it was.
    Case cases[] = {
        {dir / "sub", opaqueGradient(4, 4), "open " + (dir / "sub") + ": Is a directory"},
        {dir / "none/pic", opaqueGradient(4, 4),
         "open " + (dir / "none/pic") + ": No such file or directory"},
        {dir / "pic", RGBAImage(rect(0, 0, 0, 5)), "png: invalid format: invalid image size: 0x5"},
        {dir / "old", RGBAImage(rect(0, 0, 0, 5)), "png: invalid format: invalid image size: 0x5"},
    };
    for (const Case& c : cases) {
        auto [result, log] = saveLogged(c.path, c.img);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error().text, c.fatal);
        // The log line is expected although the save fails.
        EXPECT_TRUE(log.ends_with(" new filename:  " + c.path + "\n")) << log;
    }
    // Neither "pic" nor a temporary may remain. The outer parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"old", "sub"}));
    EXPECT_EQ(readFile(dir / "old").value_or(""), "previous picture");
}

TEST(SaveImage, WriteFailureKeepsThePreviousFile) {
    test::TempDir dir;
    test::writeFile(dir / "pic", "previous picture");
    Result<void> result;
    {
        // The inner block ends the limit's life before the checks below, and result is declared
        // outside to outlast it. Only the result is kept: gtest captures standard error in a file
        // too, which the same limit could cut short.
        test::FileSizeLimit limit(100);
        result = saveLogged(dir / "pic", opaqueGradient(64, 64)).first;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "write " + (dir / "pic") + ": File too large");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
    EXPECT_EQ(readFile(dir / "pic").value_or(""), "previous picture");
}

}  // namespace
}  // namespace walltint
