/*
 * Builds tiny rasters and compares their strides, offsets, plane sizes and stored samples with
 * values worked out by hand.
 */
#include "platform/raster.hpp"

#include <gtest/gtest.h>

namespace walltint {
namespace {

TEST(Raster, OffsetsCountFromMin) {
    RGBA64Image img(rect(10, 20, 13, 22));
    // Three pixels of 8 bytes fill a row, so (12, 21) lies one row and two pixels in.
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
    // Alpha 0x80 widens to 0x8080, and full red scaled by it becomes 0x8080 too.
    EXPECT_EQ(img.at(0, 0), (Color{0x8080, 0, 0, 0x8080}));
}

TEST(Raster, CmykReadsByInkFormula) {
    CMYKImage img(rect(0, 0, 1, 1));
    img.pix[0] = 255;  // full cyan
    img.pix[3] = 128;  // half black
    Color c = img.at(0, 0);
    // Black 128 widens to 32896 and leaves 32639, which green keeps whole as it has no magenta
    // over it.
    uint32_t w = 65535 - 128 * 257;
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 65535 * w / 65535);
    EXPECT_EQ(c.a, 65535);
}

TEST(Raster, ChromaPlanesCoverOddSizes) {
    // Halving rounds up: 5 x 3 pixels need 3 x 2 chroma samples.
    YCbCrImage img(rect(0, 0, 5, 3), SubsampleRatio::r420);
    EXPECT_EQ(img.cStride, 3);
    EXPECT_EQ(img.Cb.size(), 6u);
    EXPECT_EQ(img.cOffset(4, 2), 1 * 3 + 2);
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
    // Max is exclusive, so x = 1 is already outside.
    img.set(1, 0, Color{0xffff, 0xffff, 0xffff, 0xffff});
    EXPECT_EQ(img.at(0, 0), Color{});
}

}  // namespace
}  // namespace walltint
