/*
 * Checks that copying lines up the top left corners of two rasters whatever their coordinates,
 * clips to the area they share and converts between pixel kinds. Ramp sources make each copied
 * sample traceable to its place. The filter form is checked for being a single shared object and
 * for moving bounds to the origin.
 */
#include "filters/copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "raster/raster.hpp"

namespace walltint {
namespace {

// grayRamp is a grey image whose samples count up from 1, row by row.
GrayImage grayRamp(Rect r) {
    GrayImage img(r);
    for (std::size_t i = 0; i < img.pix.size(); ++i) img.pix[i] = static_cast<uint8_t>(i + 1);
    return img;
}

TEST(Copyimage, PutsTheSourceCornerOnTheDestinationCorner) {
    GrayImage src = grayRamp(rect(10, 20, 13, 22));
    GrayImage dst(rect(-1, -1, 3, 2));
    // The filler marks what the copy must not touch: a 3x2 source leaves the last column and last
    // row of this 4x3 destination at 200.
    for (std::size_t i = 0; i < dst.pix.size(); ++i) dst.pix[i] = 200;
    copyimage(dst, src, nullptr);
    const uint8_t expected[] = {
        1,   2,   3,   200,  //
        4,   5,   6,   200,  //
        200, 200, 200, 200,
    };
    ASSERT_EQ(dst.pix.size(), std::size(expected));
    for (std::size_t i = 0; i < dst.pix.size(); ++i) EXPECT_EQ(dst.pix[i], expected[i]) << i;
}

TEST(Copyimage, DropsWhatFallsOutsideASmallerDestination) {
    GrayImage src = grayRamp(rect(0, 0, 4, 3));
    GrayImage dst(rect(5, 5, 7, 7));
    copyimage(dst, src, nullptr);
    // The source is four wide, so its second row starts at 5; samples 3 and 4 are dropped, not
    // carried over.
    const uint8_t expected[] = {1, 2, 5, 6};
    for (std::size_t i = 0; i < dst.pix.size(); ++i) EXPECT_EQ(dst.pix[i], expected[i]) << i;
}

TEST(Copyimage, ConvertsBetweenKinds) {
    RGBAImage src(rect(0, 0, 1, 1));
    const uint8_t premultiplied[] = {64, 32, 0, 128};
    std::copy(std::begin(premultiplied), std::end(premultiplied), src.pix.data());
    StraightRGBA64Image dst(rect(0, 0, 1, 1));
    Options serial{.Parallelization = false};
    copyimage(dst, src, &serial);
    // 64/128 and 32/128 of 65535, and alpha 128 of 255 scaled to 16 bits.
    EXPECT_EQ(load16(&dst.pix[0]), 32768);
    EXPECT_EQ(load16(&dst.pix[2]), 16384);
    EXPECT_EQ(load16(&dst.pix[4]), 0);
    EXPECT_EQ(load16(&dst.pix[6]), 128 * 257);
}

TEST(CopyimageFilter, IsOneSharedInstanceWithOriginBounds) {
    EXPECT_EQ(copyimageFilter::instance(), copyimageFilter::instance());
    EXPECT_EQ(copyimageFilter::instance()->Bounds(rect(10, 20, 110, 70)), rect(0, 0, 100, 50));
    // Reversed corners give a width of 2 - 5 = -3 and a height of 1 - 5 = -4, so the result ends
    // at the origin instead of starting there.
    EXPECT_EQ(copyimageFilter::instance()->Bounds(rect(5, 5, 2, 1)), rect(-3, -4, 0, 0));
}

}  // namespace
}  // namespace walltint
