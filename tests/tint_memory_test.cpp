// The memory guard's figure for the tint against what a chain of the tint's three filters
// really holds: the guard refuses pictures by the figure, so a figure below the truth lets a
// picture through that the tint cannot hold, and one above it refuses pictures that fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "image.hpp"
#include "support/heap.hpp"

namespace walltint {
namespace {

// HeapAtDraw draws as its filter does, and notes the most the heap held as a draw of it
// started: by then the chain has made the draw's input and output.
class HeapAtDraw final : public Filter {
public:
    HeapAtDraw(std::shared_ptr<const Filter> filter, int64_t& peak)
        : filter_(std::move(filter)), peak_(peak) {}

    Rect Bounds(Rect srcBounds) const override { return filter_->Bounds(srcBounds); }
    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        peak_ = std::max(peak_, static_cast<int64_t>(test::heapInUse()));
        filter_->Draw(dst, src, options);
    }

private:
    std::shared_ptr<const Filter> filter_;
    int64_t& peak_;
};

TEST(TintMemory, PerPixelFigureIsWhatTheChainHoldsAtItsPeak) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep their own books";
#endif
    const Rect bounds = rect(0, 0, 1200, 800);
    const int64_t pixels = bounds.dx() * bounds.dy();
    auto src = std::make_shared<const GrayImage>(bounds);
    int64_t peak = 0;
    FilterChain chain = New({
        std::make_shared<HeapAtDraw>(Colorize(200, 50, 30), peak),
        std::make_shared<HeapAtDraw>(Contrast(20), peak),
        std::make_shared<HeapAtDraw>(Gamma(1.2f), peak),
    });

    const int64_t before = static_cast<int64_t>(test::heapInUse());
    std::unique_ptr<RGBAImage> result = chain.drawNew(src).image;
    ASSERT_EQ(result->rect, bounds);
    // The source was held before and after; besides it, a few blocks of bookkeeping.
    const int64_t held = peak - before;
    EXPECT_NEAR(static_cast<double>(held), static_cast<double>(tintMemory().perPixel * pixels),
                64 << 10)
        << "bytes held at the peak for " << pixels << " pixels";
}

}  // namespace
}  // namespace walltint
