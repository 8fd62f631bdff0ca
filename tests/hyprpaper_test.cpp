#include "hyprpaper.hpp"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/in_memory.hpp"
#include "support/temp_dir.hpp"

namespace walltint {
namespace {

TEST(CheckHyprctlError, AcceptsOnlyOkAndLineFeed) {
    EXPECT_TRUE(checkHyprctlError("ok\n"));
    for (std::string answer :
         {"ok", "OK\n", "ok\n\n", "wallpaper set\nok\n", " ok\n", "", "ok\r\n"}) {
        auto checked = checkHyprctlError(answer);
        ASSERT_FALSE(checked) << answer;
        EXPECT_EQ(checked.error().text, answer);
    }
}

// The daemon opens the picture by the path it is sent, which the system takes only shorter
// than PATH_MAX: the longest such path is sent, one a byte longer is refused unsent.
TEST(HyprpaperPreload, SendsOnlyPathsShorterThanPathMax) {
    test::TempDir dir;
    const std::string sent = dir / "sent";
    test::writeFile(dir / "hyprctl",
                    "#!/bin/sh\nprintf '%s' \"$3\" > '" + sent + "'; printf 'ok\\n'\n", 0755);
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'p');
    std::string savedPath = std::getenv("PATH");
    ::setenv("PATH", dir.path().c_str(), 1);
    testing::internal::CaptureStderr();  // the information lines
    auto accepted = hyprpaperPreload(longest);
    auto tooLong = hyprpaperPreload(longest + "p");
    testing::internal::GetCapturedStderr();
    ::setenv("PATH", savedPath.c_str(), 1);

    ASSERT_TRUE(accepted) << accepted.error().text;
    EXPECT_EQ(*accepted, Exchange::classic);
    EXPECT_EQ(readFile(sent), longest);
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().text, "the path is " + std::to_string(PATH_MAX) +
                                        " bytes long, longer than hyprpaper can open (" +
                                        std::to_string(PATH_MAX - 1) + " bytes)");
}

}  // namespace
}  // namespace walltint
