#include "raster/raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace walltint {
namespace {

TEST(Raster, OffsetsCountFromMin) {
    RGBA64Image img(rect(10, 20, 13, 22));
    EXPECT_EQ(img.stride, 24);
    EXPECT_EQ(img.pixOffset(10, 20), 0);
    EXPECT_EQ(img.pixOffset(12, 21), 24 + 16);
    EXPECT_EQ(img.pix.size(), 48u);
}

TEST(Raster, SixteenBitSamplesAreHighByteFirst) {
    Gray16Image img(rect(0, 0, 1, 1));
    img.set(0, 0, Color{0x1234, 0x1234, 0x1234, 0xffff});
    EXPECT_EQ(img.pix[0], 0x12);
    EXPECT_EQ(img.pix[1], 0x34);
}

TEST(Raster, StraightKindsPremultiplyTheirColours) {
    StraightRGBAImage img(rect(0, 0, 1, 1));
    img.pix[0] = 255;
    img.pix[3] = 0x80;
    EXPECT_EQ(img.at(0, 0), (Color{0x8080, 0, 0, 0x8080}));
}

TEST(Raster, CmykReadsByInkFormula) {
    // Each colour is 65535 less its ink (scaled by 257), times what black leaves of 65535:
    // half black (128) leaves 32639, and 64 of magenta under it leaves 49087 * 32639 / 65535.
    CMYKImage img(rect(4, 2, 6, 3));
    const uint8_t inks[] = {255, 64, 0, 128, 0, 128, 255, 0};
    std::copy(std::begin(inks), std::end(inks), img.pix.data());
    EXPECT_EQ(img.at(4, 2), (Color{0, 24447, 32639, 65535}));
    EXPECT_EQ(img.at(5, 2), (Color{65535, 32639, 0, 65535}));
}

TEST(Raster, ChromaPlanesCoverOddSizes) {
    YCbCrImage img(rect(0, 0, 5, 3), SubsampleRatio::r420);
    EXPECT_EQ(img.cStride, 3);
    EXPECT_EQ(img.Cb.size(), 6u);
    EXPECT_EQ(img.cOffset(4, 2), 1 * 3 + 2);
}

// Found by fuzzing: a rectangle left of or above the origin read past the chroma planes.
TEST(Raster, ChromaPlanesCoverEveryRectangle) {
    const Rect rects[] = {rect(0, 0, 5, 3),   rect(3, 5, 10, 6),  rect(-31, -11, -2, 18),
                          rect(-3, -2, 0, 0), rect(-1, -1, 1, 1), rect(-9, 4, -5, 7)};
    for (int ratio = 0; ratio < 6; ++ratio) {
        for (Rect r : rects) {
            YCbCrImage img(r, static_cast<SubsampleRatio>(ratio));
            int64_t last = -1;
            for (int64_t y = r.Min.Y; y < r.Max.Y; ++y)
                for (int64_t x = r.Min.X; x < r.Max.X; ++x) {
                    ASSERT_GE(img.cOffset(x, y), 0) << ratio << " at " << x << "," << y;
                    last = std::max(last, img.cOffset(x, y));
                }
            // Exactly covered: the last chroma sample is the last one used.
            EXPECT_EQ(static_cast<std::size_t>(last) + 1, img.Cb.size())
                << "ratio " << ratio << ", rect " << r.Min.X << "," << r.Min.Y;
        }
    }
}

TEST(Raster, PaddedPlanesKeepTheirStrides) {
    YCbCrImage img(rect(0, 0, 5, 3), SubsampleRatio::r420, {16, 16}, {8, 8});
    EXPECT_EQ(img.Y.size(), 256u);
    EXPECT_EQ(img.Cb.size(), 64u);
    EXPECT_EQ(img.Cr.size(), 64u);
    EXPECT_EQ(img.yOffset(4, 2), 2 * 16 + 4);
    EXPECT_EQ(img.cOffset(4, 2), 1 * 8 + 2);
}

TEST(Raster, OutsidePointsAreNotStored) {
    RGBAImage img(rect(0, 0, 1, 1));
    img.set(1, 0, Color{0xffff, 0xffff, 0xffff, 0xffff});
    EXPECT_EQ(img.at(0, 0), Color{});
}

// A reused block keeps its leading bytes at a smaller size; a block too small gives way to
// fresh zeroed memory of the size asked for.
TEST(Raster, ReusedBytesKeepTheBlocksLeadingBytes) {
    struct Case {
        std::size_t blockSize, size;
        bool keeps;
    };
    for (Case c : {Case{64, 16, true}, Case{64, 64, true}, Case{16, 64, false}}) {
        Bytes block(c.blockSize);
        for (std::size_t i = 0; i < c.blockSize; ++i) block[i] = static_cast<uint8_t>(i + 1);
        Bytes reused = Bytes::reuse(std::move(block), c.size);
        ASSERT_EQ(reused.size(), c.size);
        for (std::size_t i = 0; i < c.size; ++i)
            EXPECT_EQ(reused[i], c.keeps ? i + 1 : 0)
                << c.blockSize << " to " << c.size << ", " << i;
    }
}

}  // namespace
}  // namespace walltint
