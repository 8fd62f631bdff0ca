// The memory guard's figure for a whole run, to the byte: a picture passes under a data limit
// of exactly what its tint needs and is refused one byte below it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "raster/raster_alloc.hpp"
#include "support/emulation.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

constexpr int64_t width = 1000;
constexpr int64_t height = 1000;

// needs is what a run on one processor holds for the picture: its decoded raster of 4 bytes a
// pixel, the two 16-bit RGBA temporaries of 8 bytes a pixel between the three filters, and a
// row of float RGBA pixels, 16 bytes a column, for the one band the filters draw.
constexpr int64_t needs = width * height * 4 + width * height * (8 + 8) + width * 16;

std::string mebibytes(int64_t bytes, bool up) {
    constexpr int64_t mebibyte = 1 << 20;
    return std::to_string(bytes / mebibyte + (up && bytes % mebibyte != 0)) + " MiB";
}

// underDataLimit runs the program on one processor with its data size limited to limit bytes.
test::RunOutcome underDataLimit(const test::WalltintRun& run, int64_t limit) {
    return run.runUnder({"/usr/bin/taskset", "-c", "0", "/usr/bin/prlimit",
                         "--data=" + std::to_string(limit), "--"});
}

TEST(MemoryGuard, PictureFitsByAByteAndFailsOneByteShort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more than any limit would allow";
#endif
    if (usableMemory() < uint64_t{4} * needs) GTEST_SKIP() << "too little memory to work with";
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " runs under the data limit itself, and its code cache "
                        "alone takes more than the limit";
    test::WalltintRun run;
    RGBAImage transparent(rect(0, 0, width, height));  // decoded as 8-bit straight RGBA
    run.picture("clear.png", test::encoded(transparent));

    test::RunOutcome refused = underDataLimit(run, needs - 1);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("decode failed: png: image too large: 1000x1000 needs " +
                               mebibytes(needs, true) + " of memory to tint, more than the " +
                               mebibytes(needs - 1, false) + " this process can use\n"),
              std::string::npos)
        << refused.err;

    // The guard lets it pass; the limit leaves no room for the rest the process holds, so
    // the run may still end short of memory, but not refused by the guard.
    test::RunOutcome passed = underDataLimit(run, needs);
    EXPECT_EQ(passed.err.find("image too large"), std::string::npos) << passed.err;
}

}  // namespace
}  // namespace walltint
