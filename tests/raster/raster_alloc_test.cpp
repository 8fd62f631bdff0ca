#include "raster/raster_alloc.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <limits>

#include "raster/raster.hpp"

namespace walltint {
namespace {

constexpr int64_t MiB = 1 << 20;

TEST(RasterAlloc, SizesThatCannotBeCountedFail) {
    constexpr int64_t big = std::numeric_limits<int64_t>::max() / 4;
    auto overflow = makeRaster<GrayImage>({big, 16, 1}, {}, rect(0, 0, 1, 1));
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().text, "image too large: " + std::to_string(big) + "x16");
    constexpr uint64_t all = std::numeric_limits<uint64_t>::max();
    EXPECT_FALSE(checkRasterSize({1 << 22, 1 << 22, 1 << 22}, {}, all).has_value());
    EXPECT_FALSE(checkRasterSize({int64_t{1} << 31, int64_t{1} << 31, 8}, {}, all).has_value());
    EXPECT_FALSE(checkRasterSize({-1, 1, 1}, {}, all).has_value());
    EXPECT_FALSE(
        checkRasterSize({1 << 20, 1 << 20, 1}, {.perPixel = int64_t{1} << 24}, all).has_value());
    EXPECT_FALSE(checkRasterSize({big, 1, 1}, {.perColumn = 8}, all).has_value());
}

TEST(RasterAlloc, SizesThatFitAreBuilt) {
    auto image = makeRaster<RGBA64Image>({3, 2, 8}, {20, 64}, rect(0, 0, 3, 2));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ((*image)->pix.size(), 48u);
    EXPECT_TRUE(checkRasterSize({0, 0, 4}, {20, 64}, 0).has_value());
}

// The bound is all a run holds: the stored raster, the tint's bytes for each pixel and for
// each column, and the message gives both figures in MiB with the picture's own size.
TEST(RasterAlloc, RasterAndTintMustFitInTheUsableMemory) {
    struct Case {
        RasterSize size;
        TintMemory tint;
        int64_t needs;  // bytes
    };
    const Case cases[] = {
        {{1000, 1000, 4}, {}, 4'000'000},
        {{1000, 1000, 3}, {.perPixel = 20}, 23'000'000},
        {{1000, 1000, 1}, {.perPixel = 20, .perColumn = 16 * 8}, 21'128'000},
        // Planes padded to whole blocks are counted as stored, named as the picture is.
        {{.width = 1001,
          .height = 999,
          .bytesPerPixel = 3,
          .storedWidth = 1008,
          .storedHeight = 1008},
         {.perPixel = 20},
         1008 * 1008 * 3 + 1001 * 999 * 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needs);
        const auto needs = static_cast<uint64_t>(c.needs);
        EXPECT_TRUE(checkRasterSize(c.size, c.tint, needs).has_value());
        auto refused = checkRasterSize(c.size, c.tint, needs - 1);
        ASSERT_FALSE(refused.has_value());
        // Rounded so that the need never reads as fitting: up for it, down for the bound.
        std::string needsText = std::to_string((c.needs + MiB - 1) / MiB) + " MiB";
        std::string usableText = std::to_string((c.needs - 1) / MiB) + " MiB";
        EXPECT_EQ(refused.error().text, "image too large: " + std::to_string(c.size.width) + "x" +
                                            std::to_string(c.size.height) + " needs " + needsText +
                                            " of memory to tint, more than the " + usableText +
                                            " this process can use");
    }
    auto bomb = checkRasterSize({30000, 30000, 4}, {.perPixel = 20}, uint64_t{2048} * MiB);
    ASSERT_FALSE(bomb.has_value());
    EXPECT_EQ(bomb.error().text,
              "image too large: 30000x30000 needs 20600 MiB of memory to tint, more than the "
              "2048 MiB this process can use");
}

// Wallpapers as large as people keep: 8K and a 100-Mpixel panorama, on a machine of 4 GiB.
TEST(RasterAlloc, LargeWallpapersFitOnOrdinaryMachines) {
    constexpr uint64_t fourGiB = uint64_t{4} << 30;
    EXPECT_TRUE(
        checkRasterSize({7680, 4320, 8}, {.perPixel = 20, .perColumn = 256}, fourGiB).has_value());
    EXPECT_TRUE(
        checkRasterSize({20000, 5000, 3}, {.perPixel = 20, .perColumn = 256}, fourGiB).has_value());
}

// A data-size limit bounds what the process can get, less what it holds already; so does an
// address-space limit. Nothing allocates while the limit is in force.
TEST(RasterAlloc, ResourceLimitsBoundTheProcessBesideWhatItHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes more than any limit would allow";
#endif
    constexpr rlim_t oneGiB = rlim_t{1} << 30;
    for (int resource : {RLIMIT_DATA, RLIMIT_AS}) {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(resource, &saved), 0);
        if (saved.rlim_cur < 4 * oneGiB) GTEST_SKIP() << "less than 4 GiB to work with";
        rlimit limited = saved;
        limited.rlim_cur = 4 * oneGiB;
        ASSERT_EQ(::setrlimit(resource, &limited), 0);
        const uint64_t lowered = usableMemory();
        ASSERT_EQ(::setrlimit(resource, &saved), 0);
        EXPECT_LT(lowered, 4 * oneGiB) << resource;
        EXPECT_GT(lowered, 3 * oneGiB) << resource;
    }
}

}  // namespace
}  // namespace walltint
