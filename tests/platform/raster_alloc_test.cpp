/*
 * Tests the check that stands between an image's claimed size and its allocation. A size passes if
 * its byte count can be represented and, with the tint's share per pixel added, fits in
 * usableMemory(); makeRaster hands back either the image or an error. Expected bounds are worked
 * out from the running machine's own figure, and tests that need more memory than it has are
 * skipped.
 */
#include "platform/raster_alloc.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <limits>

#include "platform/raster.hpp"

namespace walltint {
namespace {

TEST(RasterAlloc, SizesThatCannotBeCountedFail) {
    // A quarter of the maximum times 16 overflows. The rectangle is only 1x1, so the refusal must
    // come from the width and height passed beside it. The later products, 2^66 and 2^65, do not
    // fit in 64 bits either.
    constexpr int64_t big = std::numeric_limits<int64_t>::max() / 4;
    auto overflow = makeRaster<GrayImage>(big, 16, 1, rect(0, 0, 1, 1));
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().text, "image too large: " + std::to_string(big) + "x16");
    EXPECT_FALSE(checkRasterSize(1 << 22, 1 << 22, 1 << 22).has_value());
    EXPECT_FALSE(checkRasterSize(int64_t{1} << 31, int64_t{1} << 31, 8).has_value());
    EXPECT_FALSE(checkRasterSize(-1, 1, 1).has_value());
}

TEST(RasterAlloc, SizesThatFitAreBuilt) {
    auto image = makeRaster<RGBA64Image>(3, 2, 8, rect(0, 0, 3, 2));
    ASSERT_TRUE(image.has_value());
    // 3 * 2 pixels of 8 bytes make 48; an empty image is valid too.
    EXPECT_EQ((*image)->pix.size(), 48u);
    EXPECT_TRUE(checkRasterSize(0, 0, 4).has_value());
}

// The bound is the memory a whole run needs: the source and the tint's buffers per pixel.
TEST(RasterAlloc, SourceAndTintMustFitInMemory) {
    const uint64_t usable = usableMemory();
    for (int64_t bytesPerPixel : {1, 3, 4, 8}) {
        const int64_t perPixel = bytesPerPixel + tintBytesPerPixel;
        // Division rounds down, so this is the widest row that fits: with 100 bytes usable and 20
        // a pixel, 5 pixels pass and 6 would need 120.
        const int64_t fitting = static_cast<int64_t>(usable / static_cast<uint64_t>(perPixel));
        EXPECT_TRUE(checkRasterSize(fitting, 1, bytesPerPixel).has_value()) << bytesPerPixel;
        auto refused = checkRasterSize(fitting + 1, 1, bytesPerPixel);
        ASSERT_FALSE(refused.has_value()) << bytesPerPixel;
        EXPECT_EQ(refused.error().text.rfind(
                      "image too large: " + std::to_string(fitting + 1) + "x1 needs ", 0),
                  0u)
            << refused.error().text;
    }
    auto huge = checkRasterSize(65535, 65535, 8);
    if (usable < uint64_t{65535} * 65535 * 28) {
        ASSERT_FALSE(huge.has_value());
        EXPECT_NE(huge.error().text.find(" of memory to tint, more than the "), std::string::npos)
            << huge.error().text;
    }
}

// Wallpapers as large as people keep: 8K and a 100-Mpixel panorama, on a machine of 4 GiB.
TEST(RasterAlloc, LargeWallpapersFitOnOrdinaryMachines) {
    if (usableMemory() < (uint64_t{4} << 30)) GTEST_SKIP() << "less than 4 GiB of memory here";
    EXPECT_TRUE(checkRasterSize(7680, 4320, 8).has_value());
    EXPECT_TRUE(checkRasterSize(20000, 5000, 3).has_value());
}

// A data-size limit lowers the bound: allocations beyond it would fail. Nothing allocates
// while the limit is in force.
TEST(RasterAlloc, ResourceLimitsLowerTheBound) {
    constexpr rlim_t oneGiB = rlim_t{1} << 30;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_DATA, &saved), 0);
    if (saved.rlim_cur < oneGiB || usableMemory() <= oneGiB)
        GTEST_SKIP() << "less than 1 GiB to work with";
    rlimit limited = saved;
    // Only the soft limit moves, since an unprivileged process could not raise a lowered hard
    // limit again.
    limited.rlim_cur = oneGiB;
    ASSERT_EQ(::setrlimit(RLIMIT_DATA, &limited), 0);
    const uint64_t lowered = usableMemory();
    ASSERT_EQ(::setrlimit(RLIMIT_DATA, &saved), 0);
    EXPECT_EQ(lowered, oneGiB);
}

}  // namespace
}  // namespace walltint
