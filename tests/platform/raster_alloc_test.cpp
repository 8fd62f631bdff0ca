#include "platform/raster_alloc.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "platform/raster.hpp"

namespace walltint {
namespace {

TEST(RasterAlloc, SizesThatCannotBeCountedFail) {
    constexpr int64_t big = std::numeric_limits<int64_t>::max() / 4;
    auto overflow = makeRaster<GrayImage>(big, 16, 1, rect(0, 0, 1, 1));
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().text, "image too large: " + std::to_string(big) + "x16");
    EXPECT_FALSE(checkRasterSize(1 << 22, 1 << 22, 1 << 22).has_value());
    EXPECT_FALSE(checkRasterSize(-1, 1, 1).has_value());
}

TEST(RasterAlloc, SizesThatFitAreBuilt) {
    EXPECT_TRUE(checkRasterSize(65535, 65535, 8).has_value());
    auto image = makeRaster<RGBA64Image>(3, 2, 8, rect(0, 0, 3, 2));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ((*image)->pix.size(), 48u);
}

}  // namespace
}  // namespace walltint
