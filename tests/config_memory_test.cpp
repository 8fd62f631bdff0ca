// Runs the program over configuration files far longer than any real one, with little
// memory to spare.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/walltint_run.hpp"

namespace walltint {
namespace {

// zeros is an array's content of about bytes bytes.
std::string zeros(std::size_t bytes) {
    std::string content;
    while (content.size() < bytes) content += "0,";
    return content + "0";
}

// A value that the configuration skips costs no memory that grows with it: here a skipped
// array of 4 MiB under a cap of 1 MiB. AddressSanitizer reserves terabytes of address space
// up front, so under it the cap is on each block its allocator hands out; elsewhere it is
// on the whole address space.
TEST(ConfigMemory, SkippedValueOfAnyLengthTakesLittleMemory) {
    test::WalltintRun run;
    run.config(R"({"Colorize": [1, 2, 3], "Skipped": [)" + zeros(4 << 20) +
               R"(], "Root": "collection"})");
#if defined(__SANITIZE_ADDRESS__)
    test::RunOutcome r =
        run.run({"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1"});
#else
    test::RunOutcome r =
        run.runUnder({"/usr/bin/prlimit", "--as=" + std::to_string(16 << 20), "--"});
#endif
    EXPECT_EQ(r.out, "{ImageFilters:{Colorize:[1 2 3] Contrast:0 Gamma:0} Root:collection}\n");
    // The run goes on to the collection, which is empty.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("couldn't pick a wallpaper: "))) << r.err;
}

// A value that the configuration keeps may need more memory than there is; the run then
// ends with the decoding step's fatal line, and no echo.
TEST(ConfigMemory, OutOfMemoryWhileDecodingEndsWithItsFatalLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's operator new ends the program when it cannot allocate, "
                    "where the standard one throws";
#endif
    test::WalltintRun run;
    run.config(R"({"Root": ")" + std::string(32 << 20, 'r') + R"("})");
    test::RunOutcome r =
        run.runUnder({"/usr/bin/prlimit", "--as=" + std::to_string(16 << 20), "--"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex(test::logStamp + "Couldn't unmarshal config!out of memory\n")))
        << r.err;
}

}  // namespace
}  // namespace walltint
