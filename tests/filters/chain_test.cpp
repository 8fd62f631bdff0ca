#include "filters/chain.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "filters/colors.hpp"
#include "filters/copy.hpp"
#include "filters/utils.hpp"

namespace walltint {
namespace {

// DrawCall is what a recording filter saw of one draw.
struct DrawCall {
    const Image* src;
    const DrawableImage* dst;
    bool dstIsTemporary;
    Rect dstBounds;
    const Options* options;
};

// recordingFilter copies like copyimageFilter and notes every draw.
class recordingFilter final : public Filter {
public:
    explicit recordingFilter(std::vector<DrawCall>& calls) : calls_(calls) {}
    Rect Bounds(Rect srcBounds) const override { return originBounds(srcBounds); }
    void Draw(DrawableImage& dst, const Image& src, const Options* options) const override {
        calls_.push_back(
            {&src, &dst, typeid(dst) == typeid(StraightRGBA64Image), dst.bounds(), options});
        copyimage(dst, src, options);
    }

private:
    std::vector<DrawCall>& calls_;
};

GrayImage grayFixture(Rect r) {
    GrayImage img(r);
    for (std::size_t i = 0; i < img.pix.size(); ++i) img.pix[i] = static_cast<uint8_t>(7 * i + 3);
    return img;
}

TEST(FilterChain, OneFilterDrawsStraightFromSourceToDestination) {
    std::vector<DrawCall> calls;
    FilterChain chain = New({std::make_shared<recordingFilter>(calls)});
    GrayImage src = grayFixture(rect(10, 20, 14, 23));
    GrayImage dst(rect(0, 0, 4, 3));
    chain.Draw(dst, src);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].src, &src);
    EXPECT_EQ(calls[0].dst, &dst);
    EXPECT_EQ(calls[0].options, &chain.Options);
}

TEST(FilterChain, ThreeFiltersPassTwoStraight16BitTemporaries) {
    std::vector<DrawCall> calls;
    auto filter = std::make_shared<recordingFilter>(calls);
    FilterChain chain = New({filter, filter, filter});
    GrayImage src = grayFixture(rect(10, 20, 14, 23));
    RGBAImage dst(rect(0, 0, 4, 3));
    chain.Draw(dst, src);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].src, &src);
    for (int i : {0, 1}) {
        EXPECT_TRUE(calls[i].dstIsTemporary) << i;
        EXPECT_EQ(calls[i].dstBounds, rect(0, 0, 4, 3)) << i;
        EXPECT_EQ(calls[i + 1].src, calls[i].dst) << i;
    }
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
    const uint8_t expected[] = {128, 128, 9, 128, 128, 9, 9, 9, 9};
    for (std::size_t i = 0; i < dst.pix.size(); ++i) EXPECT_EQ(dst.pix[i], expected[i]) << i;
}

TEST(FilterChain, ZeroRowSourceLeavesTheDestinationAlone) {
    std::vector<DrawCall> calls;
    FilterChain chain = New({Gamma(0), std::make_shared<recordingFilter>(calls)});
    GrayImage src(rect(0, 5, 4, 5));
    GrayImage dst(rect(0, 0, 2, 2));
    for (std::size_t i = 0; i < dst.pix.size(); ++i) dst.pix[i] = 77;
    chain.Draw(dst, src);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dstBounds, rect(0, 0, 2, 2));
    for (std::size_t i = 0; i < dst.pix.size(); ++i) EXPECT_EQ(dst.pix[i], 77);
}

}  // namespace
}  // namespace walltint
