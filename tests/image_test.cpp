#include "image.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixture_files.hpp"

namespace walltint {
namespace {

// ScratchDir is a fresh directory that removes itself.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "walltint-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() { std::filesystem::remove_all(path_); }

    std::string write(const std::string& name, const std::string& content) const {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The leading bytes pick the decoder, whatever the name says.
TEST(LoadImage, ContentNotNameChoosesTheDecoder) {
    ScratchDir dir;
    auto jpeg = loadImage(dir.write("photo.png", readFixture("ycc420.jpg")));
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
    EXPECT_NE(dynamic_cast<YCbCrImage*>(jpeg->get()), nullptr);
    auto png = loadImage(dir.write("picture.jpg", readFixture("rgba8.png")));
    ASSERT_TRUE(png.has_value()) << png.error().text;
    EXPECT_NE(dynamic_cast<StraightRGBAImage*>(png->get()), nullptr);
}

TEST(LoadImage, UnknownContentIsAnUnknownFormat) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& c : {
             Case{"a.bmp", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14)},
             Case{"a.webp", std::string("RIFF\x24\x00\x00\x00WEBPVP8 ", 16)},
             Case{"a.gif", "GIF89a\x01\x00\x01\x00"},
             Case{"a.jpg", "just some text"},
             Case{"empty.png", ""},
             Case{"half-signature.png", "\x89PNG"},
         }) {
        SCOPED_TRACE(c.name);
        auto image = loadImage(dir.write(c.name, c.content));
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, "decode failed: image: unknown format");
    }
    // A directory opens but cannot be read.
    auto image = loadImage(dir.path());
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().text, "decode failed: image: unknown format");
}

TEST(LoadImage, DecoderFailuresAreDecodeFailures) {
    auto jpeg = loadImage(fixturePath("truncated.jpg"));
    ASSERT_FALSE(jpeg.has_value());
    EXPECT_EQ(jpeg.error().text, "decode failed: jpeg: Premature end of JPEG file");
    auto png = loadImage(fixturePath("bad-idat-crc.png"));
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error().text, "decode failed: png: IDAT: CRC error");
}

TEST(LoadImage, MissingFileIsAnOpenFailure) {
    ScratchDir dir;
    auto image = loadImage(dir.path() + "/missing.jpg");
    ASSERT_FALSE(image.has_value());
    EXPECT_TRUE(image.error().text.starts_with("open failed: ")) << image.error().text;
}

}  // namespace
}  // namespace walltint
