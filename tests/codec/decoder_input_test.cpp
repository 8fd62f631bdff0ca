// The decoders read their input through a ByteSource, piece by piece: they stop at the
// picture's end, however long the input goes on, and a failed read is their failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "codec/bmp.hpp"
#include "codec/jpeg.hpp"
#include "codec/png_decode.hpp"
#include "codec/webp.hpp"
#include "support/fixtures.hpp"

namespace walltint {
namespace {

using Decoder = Result<std::unique_ptr<Image>> (*)(const ByteSource&, const CallerMemory&);

struct Case {
    const char* fixture;
    Decoder decode;
    std::size_t readAhead;  // the most a decoder may read past the picture's end
};

const Case cases[] = {
    {"ycc420.jpg", decodeJpeg, 65536},  // libjpeg takes its input a buffer at a time
    {"rgba8.png", decodePng, 0},        // libpng asks for each chunk's exact length
    {"lossy.webp", decodeWebp, 0},      // no further than the RIFF size
    {"animated.webp", decodeWebp, 0},   // no further than the first frame
    {"rgb24.bmp", decodeBmp, 0},        // no further than the last row
    {"rle8.bmp", decodeBmp, 0},         // no further than the end of the runs
};

// Endless gives the picture, then zeros without end, and counts what it gave past the
// picture. A decoder that read to the end would never return.
struct Endless {
    std::string picture;
    std::size_t given = 0;

    std::size_t beyond() const { return given > picture.size() ? given - picture.size() : 0; }

    ByteSource source() {
        return [this](std::span<unsigned char> buffer) -> Result<std::size_t> {
            std::size_t fromPicture =
                given < picture.size() ? std::min(buffer.size(), picture.size() - given) : 0;
            std::memcpy(buffer.data(), picture.data() + given, fromPicture);
            std::fill(buffer.begin() + fromPicture, buffer.end(), 0);
            given += buffer.size();
            return buffer.size();
        };
    }
};

TEST(DecoderInput, ReadingStopsAtThePicturesEnd) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Endless input{readFixture(c.fixture)};
        ASSERT_FALSE(input.picture.empty());
        auto image = c.decode(input.source(), {});
        ASSERT_TRUE(image.has_value()) << image.error().text;
        EXPECT_LE(input.beyond(), c.readAhead);
    }
}

TEST(DecoderInput, AFailedReadIsTheDecodersFailure) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string picture = readFixture(c.fixture);
        // The first read that reaches into the second half of the picture fails.
        std::size_t given = 0;
        ByteSource failing = [&](std::span<unsigned char> buffer) -> Result<std::size_t> {
            if (given + buffer.size() > picture.size() / 2)
                return fail("read /pictures/a: Input/output error");
            std::memcpy(buffer.data(), picture.data() + given, buffer.size());
            given += buffer.size();
            return buffer.size();
        };
        auto image = c.decode(failing, {});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text, "read /pictures/a: Input/output error");
    }
}

}  // namespace
}  // namespace walltint
