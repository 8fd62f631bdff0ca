// Files whose length, or whose picture's size, is far from what real pictures have: holes
// of gigabytes that read as zeros and take no room on the disk, and pictures wider than
// libpng allows by default.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "codec/png_decode.hpp"
#include "codec/read_budget.hpp"
#include "image.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/temp_dir.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

constexpr int64_t GiB = int64_t{1} << 30;

std::string budgetRefusal(std::string_view format, uint64_t budget) {
    return std::string(format) + ": file longer than its picture can need: more than " +
           std::to_string(budget) + " bytes";
}

// SparseFile writes a file piece by piece, seeking over the holes.
class SparseFile {
public:
    explicit SparseFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    SparseFile(const SparseFile&) = delete;
    ~SparseFile() { ::close(fd_); }

    void write(std::string_view bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void hole(int64_t length) { ASSERT_GE(::lseek(fd_, length, SEEK_CUR), 0); }

private:
    int fd_;
};

std::string bigEndian32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string littleEndian32(uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

Result<std::unique_ptr<Image>> decodeFile(const std::string& path) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    return decodeImage(std::move(*file));
}

// A decoder goes through what it skips a kilobyte, or a byte, at a time: without a bound
// these took minutes and then decoded the picture.
TEST(HostileSizes, HoleOfGigabytesInsideThePictureIsRefused) {
    test::TempDir dir;
    {
        SCOPED_TRACE("a 1x1 PNG with ten ancillary chunks of 2 GiB each");
        std::string png = test::encoded(RGBAImage(rect(0, 0, 1, 1)));
        const std::size_t afterHeader = 8 + 25;  // the signature and IHDR
        SparseFile file(dir / "chunks.png");
        file.write(png.substr(0, afterHeader));
        for (int i = 0; i < 10; ++i) {
            file.write(bigEndian32(0x7fffffff) + "prVt");
            file.hole(0x7fffffff);
            file.write(bigEndian32(0));  // its checksum, never reached
        }
        file.write(png.substr(afterHeader));
        auto image = decodeFile(dir / "chunks.png");
        ASSERT_FALSE(image);
        // The chunks come before the first data chunk, where only the allowance counts.
        EXPECT_EQ(image.error().text, budgetRefusal("png", ReadBudget::allowance));
    }
    {
        SCOPED_TRACE("a 13x17 JPEG with a hole of 100 GiB before its end marker");
        std::string jpeg = readFixture("ycc420.jpg");
        ASSERT_TRUE(jpeg.ends_with("\xff\xd9"));
        SparseFile file(dir / "hole.jpg");
        file.write(jpeg.substr(0, jpeg.size() - 2));
        file.hole(100 * GiB);
        file.write("\xff\xd9");
        auto image = decodeFile(dir / "hole.jpg");
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().text,
                  budgetRefusal("jpeg",
                                ReadBudget::allowance + ReadBudget::perDecodedByte * 13 * 17 * 3));
    }
    {
        SCOPED_TRACE("a 17x13 BMP whose pixels start 3.75 GiB after its headers");
        std::string bmp = readFixture("rgb24.bmp");
        const uint32_t gap = 0xf0000000;
        std::string offset = littleEndian32(0x36 + gap);
        std::string headers = bmp.substr(0, 10) + offset + bmp.substr(14, 0x36 - 14);
        SparseFile file(dir / "gap.bmp");
        file.write(headers);
        file.hole(gap);
        file.write(bmp.substr(0x36));
        auto image = decodeFile(dir / "gap.bmp");
        ASSERT_FALSE(image);
        // Rows of 17 pixels take 52 bytes, padded to whole words.
        EXPECT_EQ(
            image.error().text,
            budgetRefusal("bmp", ReadBudget::allowance + ReadBudget::perDecodedByte * 13 * 52));
    }
    {
        SCOPED_TRACE("a 17x13 WebP with a colour profile of 2 GiB before its picture");
        std::string still = readFixture("lossless.webp");
        std::string picture = still.substr(12);  // its VP8L chunk
        const uint32_t profile = 0x7ffffff0;
        std::string extended = std::string("VP8X") + littleEndian32(10) +
                               std::string("\x20\0\0\0\x10\0\0\x0c\0\0", 10);
        uint32_t riffSize = 4 + extended.size() + 8 + profile + picture.size();
        SparseFile file(dir / "profile.webp");
        file.write("RIFF" + littleEndian32(riffSize) + "WEBP" + extended + "ICCP" +
                   littleEndian32(profile));
        file.hole(profile);
        file.write(picture);
        auto image = decodeFile(dir / "profile.webp");
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().text,
                  budgetRefusal("webp",
                                ReadBudget::allowance + ReadBudget::perDecodedByte * 4 * 17 * 13));
    }
}

// zeros is a source of count zero bytes.
ByteSource zeros(uint64_t count) {
    return [count](std::span<unsigned char> buffer) mutable -> Result<std::size_t> {
        std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), count));
        std::fill_n(buffer.begin(), n, 0);
        count -= n;
        return n;
    };
}

// readAll reads source through budget in pieces of the given size, up to its end or a
// failure.
Result<uint64_t> readAll(ReadBudget& budget, std::size_t piece) {
    std::vector<unsigned char> buffer(piece);
    uint64_t total = 0;
    for (;;) {
        auto count = budget.read(buffer);
        if (!count) return std::unexpected(count.error());
        total += *count;
        if (*count < piece) return total;
    }
}

// An input may end right at its budget, read in any pieces; one byte more is refused.
TEST(HostileSizes, BudgetAllowsInputUpToItsBound) {
    const uint64_t bound = ReadBudget::allowance + ReadBudget::perDecodedByte * 10 * 7;
    for (std::size_t piece : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        for (uint64_t length : {bound - 1, bound, bound + 1}) {
            ByteSource input = zeros(length);
            ReadBudget budget(input, "test");
            budget.allowPicture(10, 7);
            auto read = readAll(budget, piece);
            if (length <= bound) {
                ASSERT_TRUE(read) << read.error().text;
                EXPECT_EQ(*read, length);
            } else {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().text, budgetRefusal("test", bound));
            }
        }
    }
    ByteSource input = zeros(ReadBudget::allowance + 1);
    ReadBudget beforeTheHeader(input, "test");
    auto read = readAll(beforeTheHeader, 65536);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, budgetRefusal("test", ReadBudget::allowance));
}

// libpng's default limit of a million pixels a side is not the format's: such a picture is
// no damage, and the memory guard alone decides whether it fits.
TEST(HostileSizes, PngWiderOrTallerThanAMillionPixelsDecodes) {
    for (auto [width, height] : {std::pair<int64_t, int64_t>{1000001, 1}, {1, 1000001}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::string png = test::encoded(test::noiseImage(width, height, 5));
        auto image = decodePng(bytesOf(png), {});
        ASSERT_TRUE(image) << image.error().text;
        EXPECT_EQ((*image)->bounds(), rect(0, 0, width, height));
    }
}

}  // namespace
}  // namespace walltint
