/*
 * Encodes images built in memory and checks the resulting PNG files through a separate reader and
 * decoder. Most tests go through encode, which joins the pieces handed to the writer callback into
 * one file, and then look at its chunks, its header, the filter byte of each row or the decoded
 * pixels. The expected filters come from referenceFilters, which recomputes the choice from
 * decoded pixels. Tests of failures call encodePng directly, because encode expects success.
 * Random images use fixed seeds, so a failure repeats. The state shared between tests is the
 * plain-path switch, which the test that sets it must put back.
 */
#include "codec/png_encode.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

#include "reference/png_reader.hpp"
#include "reference/straight.hpp"
#include "sys/simd.hpp"

namespace walltint {
namespace {

using Pixel = std::array<uint8_t, 4>;

// encode collects what the encoder writes, asserting that it succeeds.
std::vector<uint8_t> encode(const RGBAImage& img) {
    std::vector<uint8_t> file;
    auto result = encodePng(img, [&](std::span<const uint8_t> bytes) -> Result<void> {
        file.insert(file.end(), bytes.begin(), bytes.end());
        return {};
    });
    // The message operand is evaluated only when the expectation fails, so error() is not called
    // on a successful result.
    EXPECT_TRUE(result.has_value()) << result.error().text;
    return file;
}

// The bytes are stored as given, with no premultiplying, and x and y are in the coordinates of
// img.rect, not counted from its corner.
void setPixel(RGBAImage& img, int64_t x, int64_t y, Pixel p) {
    std::copy(p.begin(), p.end(), img.pix.data() + img.pixOffset(x, y));
}

// noiseImage fills img with random premultiplied pixels; alpha is 255 when opaque.
RGBAImage noiseImage(Rect r, bool opaque, unsigned seed) {
    RGBAImage img(r);
    std::mt19937 random(seed);
    for (int64_t y = r.Min.Y; y < r.Max.Y; ++y)
        for (int64_t x = r.Min.X; x < r.Max.X; ++x) {
            uint8_t a = opaque ? 255 : static_cast<uint8_t>(random());
            // Each colour is at most its alpha: alpha 99 gives 0 to 99. The braces at the call
            // evaluate the three draws from left to right, which keeps the image the same for a
            // given seed.
            auto c = [&] { return static_cast<uint8_t>(a ? random() % (a + 1u) : 0); };
            setPixel(img, x, y, {c(), c(), c(), a});
        }
    return img;
}

// rowFilters lists the filter-type byte of each row of an encoded file.
std::vector<int> rowFilters(const std::vector<uint8_t>& file) {
    auto chunks = readChunks(file);
    PngHeader header = readHeader(chunks.at(0));
    std::vector<uint8_t> rows = inflatedRows(chunks);
    // One filter byte comes before the samples, four a pixel for colour type 6 and three
    // otherwise: 16 opaque pixels take 1 + 16 * 3 = 49 bytes.
    std::size_t rowSize = 1 + header.width * (header.colorType == 6 ? 4 : 3);
    std::vector<int> filters;
    for (std::size_t at = 0; at < rows.size(); at += rowSize) filters.push_back(rows[at]);
    return filters;
}

// expectDecodesTo checks every pixel that an independent decoder reads from file against
// img's pixels made straight.
void expectDecodesTo(const std::vector<uint8_t>& file, const RGBAImage& img) {
    // The ASSERT checks leave only this function, so a calling test carries on after a mismatch.
    // They come before the loops because decoded is advanced with no bounds check of its own.
    DecodedPng png = decodePngIndependently(file);
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, img.rect.dx());
    ASSERT_EQ(png.height, img.rect.dy());
    const uint8_t* decoded = png.rgba.data();
    // The decoded pixels are packed one after another, while img is addressed through pixOffset,
    // so padding and a rectangle away from the origin are allowed for.
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y)
        for (int64_t x = img.rect.Min.X; x < img.rect.Max.X; ++x, decoded += 4) {
            const uint8_t* p = img.pix.data() + img.pixOffset(x, y);
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(decoded[i], reference::straightSample(p[i], p[3])) << x << "," << y;
            }
            ASSERT_EQ(decoded[3], p[3]) << x << "," << y;
        }
}

// The values are the filter-type bytes of the PNG format, so they compare directly with what
// rowFilters returns.
enum { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// referenceFilters picks each row's filter the plain way, from the decoded straight
// pixels: every trial summed in full, the first strictly smallest sum kept.
std::vector<int> referenceFilters(const DecodedPng& png, int bpp) {
    std::size_t n = png.width * std::size_t(bpp);
    // Both rows start as zeros, and prev stays so for the first row, which is thus predicted from
    // a row of zeros above it.
    std::vector<uint8_t> prev(n), cur(n);
    std::vector<int> filters;
    for (uint32_t y = 0; y < png.height; ++y) {
        for (uint32_t x = 0; x < png.width; ++x)
            for (int i = 0; i < bpp; ++i) cur[x * bpp + i] = png.rgba[(y * png.width + x) * 4 + i];
        int best = -1;
        long bestSum = 0;
        // This order decides ties, since a later filter must be strictly smaller to win. On a row
        // of zeros under zeros all five sums are 0 and Up stays.
        for (int filter : {up, paeth, none, sub, average}) {
            long sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // The left neighbour is the same channel one pixel back, hence bpp bytes, and
                // counts as 0 for the first pixel of a row.
                int a = i >= std::size_t(bpp) ? cur[i - bpp] : 0;
                int b = prev[i];
                int c = i >= std::size_t(bpp) ? prev[i - bpp] : 0;
                int predicted = 0;
                switch (filter) {
                    case sub:
                        predicted = a;
                        break;
                    case up:
                        predicted = b;
                        break;
                    case average:
                        predicted = (a + b) / 2;
                        break;
                    case paeth: {
                        // Ties go to left, then above, then upper left. With a = 10, b = 20, c =
                        // 10, p is 20 and the distances are 10, 0 and 10, so b is predicted.
                        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                            pc = std::abs(p - c);
                        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    }
                }
                // The difference wraps to a byte and is read as signed, so a small step across the
                // wrap stays cheap: 10 - 250 = -240 becomes 16. Widening to int before abs lets
                // -128 count as 128.
                int8_t filtered = static_cast<int8_t>(cur[i] - predicted);
                sum += std::abs(int{filtered});
            }
            if (best < 0 || sum < bestSum) best = filter, bestSum = sum;
        }
        filters.push_back(best);
        // The row just read becomes the one above; the old one left in cur is overwritten in full
        // on the next pass.
        std::swap(prev, cur);
    }
    return filters;
}

TEST(PngEncode, WritesOnlyHeaderDataAndEndChunks) {
    // The filtered rows take 200 * (1 + 900) = 180200 bytes, about five and a half times 32768.
    RGBAImage img = noiseImage(rect(0, 0, 300, 200), true, 1);  // incompressible: 6 chunks
    auto chunks = readChunks(encode(img));
    // Four chunks mean at least two of data, so the loop below meets both a full one and the last
    // one, which may be shorter.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.empty());
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        if (i + 2 < chunks.size())
            EXPECT_EQ(chunks[i].data.size(), 32768u) << "chunk " << i;
        else
            EXPECT_TRUE(!chunks[i].data.empty() && chunks[i].data.size() <= 32768u);
    }
    for (const PngChunk& chunk : chunks) EXPECT_TRUE(chunk.crcMatches) << chunk.type;

    PngHeader header = readHeader(chunks.front());
    EXPECT_EQ(header.width, 300u);
    EXPECT_EQ(header.height, 200u);
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_EQ(header.colorType, 2);
    EXPECT_EQ(header.compression + header.filter + header.interlace, 0);
}

TEST(PngEncode, OpaquePixelsDecodeAsStoredWhateverTheLayout) {
    // A rectangle away from the origin and a stride with padding at each row's end.
    RGBAImage img;
    img.rect = rect(3, 2, 40, 33);
    img.stride = 37 * 4 + 12;
    img.pix = Bytes(static_cast<std::size_t>(img.stride * 31));
    std::mt19937 random(2);
    // The 12 padding bytes of each row get noise too and keep it, as the loop below makes only
    // pixels inside the rectangle opaque. An encoder that took padding for pixels would not decode
    // to the same image.
    for (std::size_t i = 0; i < img.pix.size(); ++i) img.pix[i] = static_cast<uint8_t>(random());
    for (int64_t y = 2; y < 33; ++y)
        for (int64_t x = 3; x < 40; ++x) img.pix[img.pixOffset(x, y) + 3] = 255;

    expectDecodesTo(encode(img), img);
}

TEST(PngEncode, ColourTypeIsTruecolourOnlyWhenEveryPixelIsOpaque) {
    struct Case {
        Pixel odd;
        int colorType;
    };
    for (Case c : {Case{{9, 9, 9, 255}, 2}, Case{{9, 9, 9, 254}, 6}, Case{{0, 0, 0, 0}, 6}}) {
        RGBAImage img = noiseImage(rect(0, 0, 5, 4), true, 3);
        // An opacity check that stops before the end of the image would miss this pixel.
        setPixel(img, 4, 3, c.odd);  // the very last pixel
        EXPECT_EQ(readHeader(readChunks(encode(img)).at(0)).colorType, c.colorType);
    }
}

TEST(PngEncode, TranslucentPixelsAreStoredStraight) {
    struct Case {
        Pixel premultiplied;
        Pixel straight;
    };
    // Tracing the formula for colour 64 at alpha 128: 64 * 65535 / 32768 is 127.998, cut to 127.
    // For colour 7 at alpha 1 it gives 1791, held to 255.
    const Case cases[] = {
        {{10, 20, 30, 0}, {0, 0, 0, 0}},          // transparent: colour dropped
        {{10, 20, 30, 255}, {10, 20, 30, 255}},   // opaque: as stored
        {{128, 64, 0, 128}, {255, 127, 0, 128}},  // c * 65535 / (a * 256), truncated
        {{1, 1, 0, 2}, {127, 127, 0, 2}},
        {{100, 50, 25, 200}, {127, 63, 31, 200}},
        {{255, 7, 200, 1}, {255, 255, 255, 1}},  // colour above alpha saturates
        {{200, 101, 100, 100}, {255, 255, 255, 100}},
    };
    RGBAImage img(rect(0, 0, std::size(cases), 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) setPixel(img, i, 0, cases[i].premultiplied);

    DecodedPng png = decodePngIndependently(encode(img));
    ASSERT_EQ(png.error, "");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Pixel decoded;
        std::copy_n(&png.rgba[i * 4], 4, decoded.begin());
        EXPECT_EQ(decoded, cases[i].straight) << "case " << i;
    }
}

// twoRows is an opaque image whose rows hold the given grey levels, one per pixel.
RGBAImage twoRows(const std::vector<uint8_t>& top, const std::vector<uint8_t>& bottom) {
    // The width comes from top alone, so bottom must be at least as long.
    RGBAImage img(rect(0, 0, static_cast<int64_t>(top.size()), 2));
    for (std::size_t x = 0; x < top.size(); ++x) {
        setPixel(img, x, 0, {top[x], top[x], top[x], 255});
        setPixel(img, x, 1, {bottom[x], bottom[x], bottom[x], 255});
    }
    return img;
}

TEST(PngEncode, EachRowTakesTheFilterWithTheSmallestSum) {
    std::mt19937 random(5);
    std::vector<uint8_t> noise(16), ramp(16), averaged(16), alternating(16);
    for (auto& v : noise) v = static_cast<uint8_t>(random());
    for (std::size_t x = 0; x < 16; ++x) {
        ramp[x] = static_cast<uint8_t>(4 * x);
        // This is what Average predicts when noise is the row above, with 0 to the left of the
        // first pixel, so that filter leaves only zeros.
        averaged[x] = static_cast<uint8_t>(((x ? averaged[x - 1] : 0) + noise[x]) / 2);
        alternating[x] = x % 2 ? 128 : 0;
    }
    std::vector<uint8_t> halves = noise, halvesBelow = noise;  // noise, then flat
    // Under halves, Paeth follows the row above in the noise and the left pixel in the flat part.
    // Only the pixel where they meet costs anything: 200 - 50 = 150 counts as 106 in each channel.
    // Up would pay that for all eight flat pixels.
    std::fill(halves.begin() + 8, halves.end(), 50);
    std::fill(halvesBelow.begin() + 8, halvesBelow.end(), 200);

    struct Case {
        const char* name;
        std::vector<uint8_t> top, bottom;
        std::size_t row;
        int filter;
    };
    const Case cases[] = {
        {"repeated row", noise, noise, 1, up},
        {"small values under a flat row", std::vector<uint8_t>(16, 200),
         std::vector<uint8_t>{0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}, 1, none},
        {"ramp", noise, ramp, 1, sub},
        {"mean of left and above", noise, averaged, 1, average},
        {"each half predicted its own way", halves, halvesBelow, 1, paeth},
        // The row above the first is zeros: Up ties with None and wins, Paeth ties with
        // Sub and wins.
        {"first row, None no better", alternating, alternating, 0, up},
        {"first row, Sub no better", std::vector<uint8_t>(16, 10), std::vector<uint8_t>(16, 10), 0,
         paeth},
        {"all zeros", std::vector<uint8_t>(16, 0), std::vector<uint8_t>(16, 0), 0, up},
        // Paeth predicts 0 wherever the row is 0, and so ties with None: tried first, it wins.
        {"Paeth no better than None", std::vector<uint8_t>(16, 100),
         std::vector<uint8_t>{100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, paeth},
    };
    // By the row filters in lanes where the processor has them, and by their plain twin.
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "lanes where there are");
        // The destructor turns the switch off again even when an ASSERT returns from the test
        // early, so later tests are not left on the plain paths.
        struct PlainPaths {
            explicit PlainPaths(bool on) { forcePlainPaths(on); }
            ~PlainPaths() { forcePlainPaths(false); }
        } paths(plain);
        for (const Case& c : cases) {
            std::vector<uint8_t> file = encode(twoRows(c.top, c.bottom));
            std::vector<int> filters = rowFilters(file);
            // This must hold before filters is indexed by c.row.
            ASSERT_EQ(filters.size(), 2u) << c.name;
            EXPECT_EQ(filters[c.row], c.filter) << c.name;
            EXPECT_EQ(filters, referenceFilters(decodePngIndependently(file), 3)) << c.name;
        }
    }
}

TEST(PngEncode, RowsRoundTripUnderTheFiltersTheHeuristicPicks) {
    struct Case {
        RGBAImage img;
        int bpp;
    };
    // The first channel wraps past 255, as 299 + 39 = 338 is stored as 82, and the third steps
    // from 30 to 220 at x = 150.
    RGBAImage smooth(rect(0, 0, 300, 40));  // gradients and steps, where filters differ most
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 300; ++x)
            setPixel(smooth, x, y,
                     {uint8_t(x + y), uint8_t(x * y / 64), uint8_t(x < 150 ? 30 : 220), 255});
    Case cases[] = {{std::move(smooth), 3},
                    {noiseImage(rect(0, 0, 300, 40), true, 6), 3},
                    {noiseImage(rect(0, 0, 300, 40), false, 7), 4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = encode(c.img);
        std::vector<int> filters = rowFilters(file);
        EXPECT_EQ(filters.size(), 40u);
        // The reference works from the decoded pixels, so it proves the choice of filter but not
        // the pixels; the next check ties those to the source image.
        EXPECT_EQ(filters, referenceFilters(decodePngIndependently(file), c.bpp));
        expectDecodesTo(file, c.img);
    }
}

TEST(PngEncode, RefusesImpossibleSizesBeforeWriting) {
    struct Case {
        Rect r;
        const char* size;
    };
    // One more than the largest value that fits in 32 bits, so a size narrowed before the check
    // would turn into 0.
    const int64_t big = int64_t{1} << 32;
    // The sizes in the messages are differences of the corners, so swapped corners show as a
    // negative width.
    for (Case c : {Case{rect(0, 0, 0, 5), "0x5"}, Case{rect(2, 3, 9, 3), "7x0"},
                   Case{rect(5, 0, 0, 3), "-5x3"}, Case{rect(0, 0, big, 1), "4294967296x1"},
                   Case{rect(0, 0, 1, big), "1x4294967296"}}) {
        RGBAImage img;  // no samples: the size alone must stop the encoder
        img.rect = c.r;
        bool written = false;
        auto result = encodePng(img, [&](std::span<const uint8_t>) -> Result<void> {
            written = true;
            return {};
        });
        ASSERT_FALSE(result.has_value()) << c.size;
        EXPECT_EQ(result.error().text,
                  std::string("png: invalid format: invalid image size: ") + c.size);
        EXPECT_FALSE(written);
    }
}

TEST(PngEncode, FirstWriteFailureEndsTheEncoding) {
    RGBAImage img = noiseImage(rect(0, 0, 300, 200), true, 8);  // 8 writes: 6 IDAT chunks
    // Index 0 is the first write and 7 the last of the eight. With fewer writes the last case
    // would never fail, and the encoding would succeed.
    for (int failing : {0, 1, 2, 7}) {
        int writes = 0;
        auto result = encodePng(img, [&](std::span<const uint8_t>) -> Result<void> {
            if (writes++ == failing) return fail("write x: No space left on device");
            return {};
        });
        ASSERT_FALSE(result.has_value());
        // The writer's error comes back word for word, without the "png: " that starts the
        // encoder's own size error.
        EXPECT_EQ(result.error().text, "write x: No space left on device");
        // The count includes the failing call, so one more would mean the encoder went on writing
        // after the failure.
        EXPECT_EQ(writes, failing + 1);
    }
}

}  // namespace
}  // namespace walltint
