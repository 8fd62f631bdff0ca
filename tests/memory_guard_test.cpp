// The memory guard against real limits: its figure for a whole run, and a run under an
// address-space or data-size limit that either succeeds or is refused by the guard up front,
// never one that runs short of memory on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "filters/utils.hpp"
#include "raster/raster_alloc.hpp"
#include "support/emulation.hpp"
#include "support/walltint_run.hpp"
#include "sys/thread_stacks.hpp"

namespace walltint {
namespace {

constexpr int64_t width = 1000;
constexpr int64_t height = 1000;
constexpr int64_t mebibyte = 1 << 20;

// needs is what a run on processors processors holds for the picture: its decoded raster of
// 4 bytes a pixel; the 16-bit RGBA temporary of 8 bytes a pixel and the 8-bit result of 4; a
// row of float RGBA pixels, 16 bytes a column, for each band the filters draw; a worker's
// stack for each band; and 8 MiB for the tables, the compressor and the buffers.
int64_t needs(int64_t processors) {
    return width * height * (4 + 8 + 4) + width * 16 * processors +
           processors * static_cast<int64_t>(workerStackBytes()) + 8 * mebibyte;
}

std::string mebibytes(int64_t bytes, bool up) {
    return std::to_string(bytes / mebibyte + (up && bytes % mebibyte != 0)) + " MiB";
}

// underLimit runs the program with limit, prlimit's option for the resource and its bytes,
// on the processors cpus ("" for all).
test::RunOutcome underLimit(const test::WalltintRun& run, const std::string& limit,
                            const std::string& cpus = "") {
    std::vector<std::string> command = {"/usr/bin/prlimit", limit, "--"};
    if (!cpus.empty()) command.insert(command.begin(), {"/usr/bin/taskset", "-c", cpus});
    return run.runUnder(command);
}

class MemoryGuard : public testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers' shadow memory takes more than any limit would allow";
#endif
        if (usableMemory() < uint64_t{4} * uint64_t(needs(availableProcessors())))
            GTEST_SKIP() << "too little memory to work with";
        if (const char* emulator = test::emulator())
            GTEST_SKIP() << emulator
                         << " runs under the data limit itself, and its code cache "
                            "alone takes more than the limit";
        RGBAImage transparent(rect(0, 0, width, height));  // decoded as 8-bit straight RGBA
        run.picture("clear.png", test::encoded(transparent));
    }

    test::WalltintRun run;
};

// The guard names what the picture needs, to the MiB, and what the process can still get:
// the limit less what it holds by then.
TEST_F(MemoryGuard, NamesWhatThePictureNeedsBesideWhatTheProcessHolds) {
    const int64_t limit = needs(1);
    test::RunOutcome refused = underLimit(run, "--data=" + std::to_string(limit), "0");
    EXPECT_EQ(refused.status, 1);
    std::smatch usable;
    ASSERT_TRUE(std::regex_search(
        refused.err, usable,
        std::regex("decode failed: png: image too large: 1000x1000 needs " +
                   mebibytes(limit, true) +
                   " of memory to tint, more than the ([0-9]+) MiB this process can use\n")))
        << refused.err;
    EXPECT_LT(std::stoll(usable[1]) * mebibyte, limit);

    test::RunOutcome passed =
        underLimit(run, "--data=" + std::to_string(limit + 64 * mebibyte), "0");
    EXPECT_EQ(passed.status, 0) << passed.err;
}

// On every processor, limit by limit across the guard's bound: each run succeeds or is
// refused by the guard, and once one succeeds every run with more room does too. A worker's
// stack or a heap of its own per thread that the guard did not count made runs just above
// the bound fail short of memory, some times and not others.
TEST_F(MemoryGuard, EveryLimitSucceedsOrIsRefusedUpFront) {
    const int64_t from = needs(availableProcessors());
    for (std::string resource : {"--as=", "--data="}) {
        bool passedBefore = false;
        for (int64_t limit = from; limit < from + 96 * mebibyte; limit += 2 * mebibyte) {
            SCOPED_TRACE(resource + std::to_string(limit));
            test::RunOutcome r = underLimit(run, resource + std::to_string(limit));
            if (r.status == 0) {
                passedBefore = true;
                continue;
            }
            EXPECT_FALSE(passedBefore) << "failed after a run with less room passed";
            EXPECT_NE(r.err.find("decode failed: png: image too large: 1000x1000 needs "),
                      std::string::npos)
                << r.err;
        }
        EXPECT_TRUE(passedBefore) << resource << " never passed";
    }
}

}  // namespace
}  // namespace walltint
