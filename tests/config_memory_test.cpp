// Runs the program over configuration files far longer than any real one, with little
// memory to spare.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/emulation.hpp"
#include "support/in_memory.hpp"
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
#if !defined(__SANITIZE_ADDRESS__)
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " runs under the address-space limit itself, and its own "
                        "reservations take more than the limit";
#endif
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
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " runs under the address-space limit itself, and its own "
                        "reservations take more than the limit";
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

constexpr std::size_t longValue = 32 << 20;

// LongValueRun runs the program over a configuration of one value longValue bytes long, which
// it writes whole to its output. Its peak of resident memory is measured as the most any
// child of this process held, which includes what this process held when it started the
// child: so this process holds nothing of that length until the measure is taken, and the
// outputs go to files.
struct LongValueRun : test::WalltintRun {
    // start writes the configuration: before, the value of value's character, then after.
    explicit LongValueRun(const std::string& before, char value, const std::string& after) {
        std::ofstream config(dir / "config.json", std::ios::binary);
        config << before;
        const std::string piece(1 << 16, value);
        for (std::size_t n = 0; n < longValue; n += piece.size()) config << piece;
        config << after;
    }

    // peak runs the program and gives its peak of resident memory in bytes.
    int64_t peak() const {
        int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        int status = test::waitFor(start(out, err));
        ::close(out);
        ::close(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
        rusage children{};
        EXPECT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
        return int64_t{children.ru_maxrss} * 1024;
    }
};

// A number that does not fit is written whole in the fatal line, yet not copied: the run
// holds it once, and for a moment twice, while the memory it is read into grows. Each copy
// would add its length.
TEST(ConfigMemory, LongNumberInTheFatalLineIsNotCopied) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory for a while";
#endif
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << "the peak of resident memory counts " << emulator
                     << "'s translator and code cache besides the program";
    LongValueRun run(R"({"Contrast": )", '9', "}");
    EXPECT_LT(run.peak(), int64_t{longValue} * 5 / 2);
    EXPECT_EQ(readFile(run.dir / "out").value_or("?"), "");
    EXPECT_TRUE(readFile(run.dir / "err")
                    .value_or("")
                    .ends_with(" Couldn't unmarshal config!the number " +
                               std::string(longValue, '9') +
                               " does not fit field Contrast of type int64\n"));
}

// The Root is echoed whole, with the line feed it holds, yet not copied to be written. Besides
// the Root read as the number is, the run makes the collection's path from it, and the
// failure that names that path.
TEST(ConfigMemory, LongRootInTheEchoIsNotCopied) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory for a while";
#endif
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << "the peak of resident memory counts " << emulator
                     << "'s translator and code cache besides the program";
    LongValueRun run(R"({"Root": "line\n)", 'r', R"("})");
    EXPECT_LT(run.peak(), int64_t{longValue} * 9 / 2);
    EXPECT_EQ(readFile(run.dir / "out").value_or("?"),
              "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:line\n" +
                  std::string(longValue, 'r') + "}\n");
    EXPECT_TRUE(readFile(run.dir / "err").value_or("").ends_with("/chsck: File name too long\n"));
}

}  // namespace
}  // namespace walltint
