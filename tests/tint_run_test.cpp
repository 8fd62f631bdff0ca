// A whole run that tints a picture large enough for every filter to split its rows over
// worker threads and for the gamma filter to build its table; the ThreadSanitizer build
// runs it with the filter engine's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference/png_reader.hpp"
#include "reference/tint.hpp"
#include "support/tint_settings.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

TEST(TintRun, TintsAndCachesAPictureOverWorkerThreads) {
    test::WalltintRun run;
    run.tint(R"("Colorize": [200, 40, 30], "Contrast": -20, "Gamma": 1.2)");
    const RGBAImage noise = test::noiseImage(320, 240, 3);  // more than 2/3 of 65536 pixels
    run.picture("noise.png", test::encoded(noise));

    test::RunOutcome r = run.run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
    DecodedPng png = decodePngFileIndependently(run.cachePath("noise"));
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 240u);
    // Opaque, so the file's straight samples are the reference's premultiplied ones.
    auto expected = reference::tint(noise, test::tintSettings(200, 40, 30, -20, 1.2));
    EXPECT_TRUE(std::equal(png.rgba.begin(), png.rgba.end(), expected->pix.data(),
                           expected->pix.data() + expected->pix.size()))
        << "the cached pixels differ from the reference tint";
}

}  // namespace
}  // namespace walltint
