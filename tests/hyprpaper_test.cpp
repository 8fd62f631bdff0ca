/*
 * Feeds checkHyprctlError near misses of the one accepted answer and requires each to be refused,
 * with the answer itself, unchanged, as error text.
 */
#include "hyprpaper.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace walltint
