/*
 * Checks how a filter chain passes an image from one filter to the next, and what its draws leave
 * in the destination. A recording filter stands in for real ones and logs the addresses, bounds
 * and options it was called with, so the tests can tell a direct draw from one through a temporary
 * and see which image each filter read. A watched source adds a flag that the same filter samples
 * during a draw, which shows when the chain lets go of it. The other tests use real filters and
 * compare bounds or bytes.
 */
#include "filters/chain.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "filters/colors.hpp"
#include "filters/copy.hpp"
#include "filters/utils.hpp"

namespace walltint {
namespace {

// DrawCall is what a recording filter saw of one draw.
struct DrawCall {
    // Both pointers serve to compare addresses after the chain has run. The temporary may be gone
    // by then, so whatever a test needs from the image itself is noted during the draw.
    const Image* src;
    const DrawableImage* dst;
    // Tells the dynamic type of dst, not who owns it: a destination of kind StraightRGBA64Image
    // passed by the caller would also read as true. The test that uses it draws into an RGBAImage
    // for that reason.
    bool dstIsTemporary;
    Rect dstBounds;
    const Options* options;
    // False as well when the filter was given no flag to watch.
    bool sourceAlive;
};

// RecordingFilter copies like copyimageFilter and notes every draw, and whether the image
// that sourceAlive watches was still there.
class RecordingFilter final : public Filter {
public:
    // Keeps a reference to calls, so the vector must outlive the filter. One filter may stand in a
    // chain several times, and its draws then land in one list in order.
    explicit RecordingFilter(std::vector<DrawCall>& calls, const bool* sourceAlive = nullptr)
        : calls_(calls), sourceAlive_(sourceAlive) {}
    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }
    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        // The entry is made before the copy, so sourceAlive tells the state at the start of the
        // draw.
        calls_.push_back({&src, &dst, typeid(dst) == typeid(StraightRGBA64Image), dst.bounds(),
                          options, sourceAlive_ && *sourceAlive_});
        copyimage(dst, src, options);
    }

private:
    std::vector<DrawCall>& calls_;
    const bool* sourceAlive_;
};

// WatchedImage reads as the grey image it holds and clears alive when it is destroyed.
class WatchedImage final : public Image {
public:
    // Writes alive again on destruction, so the flag must outlive the image.
    WatchedImage(GrayImage img, bool& alive) : img_(std::move(img)), alive_(alive) {
        alive_ = true;
    }
    ~WatchedImage() override { alive_ = false; }
    Rect bounds() const override { return img_.bounds(); }
    Color at(int64_t x, int64_t y) const override { return img_.at(x, y); }

private:
    GrayImage img_;
    bool& alive_;
};

GrayImage grayFixture(Rect r) {
    GrayImage img(r);
    // Samples run 3, 10, 17 and so on, wrapping at 256: sample 36 is 255 and sample 37 is 6. As 7
    // is odd, any 256 neighbours in a row all differ, so a shifted pixel shows.
    for (std::size_t i = 0; i < img.pix.size(); ++i) img.pix[i] = static_cast<uint8_t>(7 * i + 3);
    return img;
}

TEST(FilterChain, OneFilterDrawsStraightFromSourceToDestination) {
    std::vector<DrawCall> calls;
    FilterChain chain = New({std::make_shared<RecordingFilter>(calls)});
    GrayImage src = grayFixture(rect(10, 20, 14, 23));
    GrayImage dst(rect(0, 0, 4, 3));
    chain.Draw(dst, src);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].src, &src);
    EXPECT_EQ(calls[0].dst, &dst);
    // Compares addresses: the filter must get the chain's own Options, and an equal copy would
    // fail.
    EXPECT_EQ(calls[0].options, &chain.Options);
}

// The first filter draws into a temporary, and the second draws in place there: a chain holds
// one temporary, whatever its length.
TEST(FilterChain, ThreeFiltersPassOneStraight16BitTemporaryDrawnInPlace) {
    std::vector<DrawCall> calls;
    auto filter = std::make_shared<RecordingFilter>(calls);
    FilterChain chain = New({filter, filter, filter});
    GrayImage src = grayFixture(rect(10, 20, 14, 23));
    RGBAImage dst(rect(0, 0, 4, 3));
    chain.Draw(dst, src);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].src, &src);
    EXPECT_TRUE(calls[0].dstIsTemporary);
    // The temporary starts at the origin although the source starts at (10, 20): 14 - 10 is 4 wide
    // and 23 - 20 is 3 high.
    EXPECT_EQ(calls[0].dstBounds, rect(0, 0, 4, 3));
    EXPECT_EQ(calls[1].src, calls[0].dst);
    EXPECT_EQ(calls[1].dst, calls[0].dst);
    EXPECT_EQ(calls[2].src, calls[0].dst);
    EXPECT_EQ(calls[2].dst, &dst);
    for (const DrawCall& call : calls) EXPECT_EQ(call.options, &chain.Options);
    for (std::size_t i = 0; i < src.pix.size(); ++i) {
        EXPECT_EQ(dst.pix[4 * i], src.pix[i]) << i;
        EXPECT_EQ(dst.pix[4 * i + 3], 255) << i;
    }
}

TEST(FilterChain, BoundsPassThroughEveryFilter) {
    EXPECT_EQ(New({}).Bounds(rect(10, 20, 110, 70)), rect(10, 20, 110, 70));
    FilterChain chain = New({Colorize(30, 50, 50), copyimageFilter::instance(), Gamma(2)});
    // Unlike the empty chain, which keeps the corner, this one moves it to the origin and keeps
    // the size, 100 by 50.
    EXPECT_EQ(chain.Bounds(rect(10, 20, 110, 70)), rect(0, 0, 100, 50));
}

TEST(FilterChain, EmptyChainCopiesAcrossKinds) {
    GrayImage src = grayFixture(rect(3, 3, 5, 4));
    RGBAImage dst(rect(0, 0, 2, 1));
    New({}).Draw(dst, src);
    for (std::size_t i = 0; i < 2; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(dst.pix[4 * i + c], src.pix[i]);
        EXPECT_EQ(dst.pix[4 * i + 3], 255);
    }
}

TEST(FilterChain, KeepsTheDestinationOutsideTheResult) {
    FilterChain chain = New({Contrast(-100), copyimageFilter::instance()});
    GrayImage src = grayFixture(rect(0, 0, 2, 2));
    GrayImage dst(rect(0, 0, 3, 3));
    for (std::size_t i = 0; i < dst.pix.size(); ++i) dst.pix[i] = 9;
    chain.Draw(dst, src);
    // In rows of three, the 2 by 2 result covers the first two pixels of the first two rows.
    // Contrast at -100 turns the samples 3, 10, 17 and 24 all into 128, and the third column and
    // row keep their 9.
    const uint8_t expected[] = {128, 128, 9, 128, 128, 9, 9, 9, 9};
    for (std::size_t i = 0; i < dst.pix.size(); ++i) EXPECT_EQ(dst.pix[i], expected[i]) << i;
}

TEST(FilterChain, ZeroRowSourceLeavesTheDestinationAlone) {
    std::vector<DrawCall> calls;
    FilterChain chain = New({Gamma(0), std::make_shared<RecordingFilter>(calls)});
    GrayImage src(rect(0, 5, 4, 5));
    GrayImage dst(rect(0, 0, 2, 2));
    for (std::size_t i = 0; i < dst.pix.size(); ++i) dst.pix[i] = 77;
    chain.Draw(dst, src);
    ASSERT_EQ(calls.size(), 1u);
    // The recorder is the last filter, so it is still called for an empty source and sees the
    // caller's 2 by 2 destination, not a temporary without rows.
    EXPECT_EQ(calls[0].dstBounds, rect(0, 0, 2, 2));
    for (std::size_t i = 0; i < dst.pix.size(); ++i) EXPECT_EQ(dst.pix[i], 77);
}

// drawNew's result matches Draw's into a zeroed image for every chain length, and its spare
// is the temporary's memory where the chain has one.
TEST(FilterChain, DrawNewMatchesDrawIntoAZeroedImage) {
    const std::vector<std::shared_ptr<const Filter>> filters = {Colorize(200, 50, 30), Contrast(20),
                                                                Gamma(1.2f), Contrast(-40)};
    GrayImage src = grayFixture(rect(5, 5, 37, 21));
    for (std::size_t k = 0; k <= filters.size(); ++k) {
        // The iterator pair selects the first k filters, from none up to all four.
        FilterChain chain = New({filters.begin(), filters.begin() + static_cast<long>(k)});
        RGBAImage expected(chain.Bounds(src.bounds()));
        chain.Draw(expected, src);
        Drawn drawn = chain.drawNew(borrowed(src));
        const std::unique_ptr<RGBAImage>& result = drawn.image;
        // With no filter or one there is nothing to pass on, so the spare is empty; from two on it
        // has the size of a 16-bit image with the source's bounds.
        EXPECT_EQ(drawn.spare.size(), k < 2 ? 0 : StraightRGBA64Image::sizeFor(src.bounds())) << k;
        ASSERT_EQ(result->rect, expected.rect) << k;
        ASSERT_EQ(result->pix.size(), expected.pix.size()) << k;
        for (std::size_t i = 0; i < expected.pix.size(); ++i)
            ASSERT_EQ(result->pix[i], expected.pix[i]) << k << " filters, byte " << i;
    }
}

// The chain lets go of its source once the first filter has read it: the source is freed
// then when the chain held the only reference, and never while the caller keeps one.
TEST(FilterChain, DrawNewReleasesTheSourceAfterTheFirstFilter) {
    for (bool callerKeepsIt : {false, true}) {
        // Declared before the pointers to the image, so it is destroyed after them and the image's
        // destructor can still write to it.
        bool alive = false;
        std::vector<DrawCall> calls;
        auto filter = std::make_shared<RecordingFilter>(calls, &alive);
        auto src = std::make_shared<WatchedImage>(grayFixture(rect(0, 0, 4, 3)), alive);
        std::shared_ptr<const Image> kept = callerKeepsIt ? src : nullptr;
        // The move gives up the test's own reference. Passing a copy would keep the image alive
        // through all three draws even when kept is null.
        New({filter, filter, filter}).drawNew(std::move(src));
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_TRUE(calls[0].sourceAlive) << callerKeepsIt;
        EXPECT_EQ(calls[1].sourceAlive, callerKeepsIt);
        EXPECT_EQ(calls[2].sourceAlive, callerKeepsIt);
        EXPECT_EQ(alive, callerKeepsIt);
    }
}

}  // namespace
}  // namespace walltint
