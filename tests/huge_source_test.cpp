// A picture at the start of a huge file: the run decodes it without holding the file in
// memory, with its address space limited to a fraction of the file's length.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "reference/png_reader.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

constexpr int64_t GiB = int64_t{1} << 30;

TEST(HugeSource, PictureBeforeAHoleOfGigabytesDecodesInLittleMemory) {
    for (const char* name : {"ycc420.jpg", "rgba8.png"}) {
        SCOPED_TRACE(name);
        test::WalltintRun run;
        run.picture(name, readFixture(name));
        // Sparse: the file takes no room on the disk, but reads as 6 GiB.
        ASSERT_EQ(::truncate((run.dir / "collection/chsck/" + name).c_str(), 6 * GiB), 0);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory takes more address space than any limit would allow;
        // the peak of resident memory below shows the same.
        test::RunOutcome r = run.run();
#else
        test::RunOutcome r =
            run.runUnder({"/usr/bin/prlimit", "--as=" + std::to_string(GiB), "--"});
#endif
        ASSERT_EQ(r.status, 0) << r.err;
        std::string cacheName(name, std::string_view(name).find('.'));
        EXPECT_EQ(decodePngFileIndependently(run.cachePath(cacheName)).error, "");
    }
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 512 * 1024) << "KiB at the peak";
}

// A PNG may declare the format's largest sizes; the memory guard refuses such a picture
// before libpng is set up for its rows, which has it allocate two of them, 16 GiB each here.
TEST(HugeSource, LargestPngIsRefusedBeforeItsRowsAreAllocated) {
    test::WalltintRun run;
    run.picture(
        "overflow.png",
        readFile(std::string(WALLTINT_SOURCE_DIR) + "/tests/corpus/overflow.png").value_or(""));
#if defined(__SANITIZE_ADDRESS__)
    test::RunOutcome r =
        run.run({"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024"});
#else
    test::RunOutcome r = run.runUnder({"/usr/bin/prlimit", "--as=" + std::to_string(GiB), "--"});
#endif
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(" decode failed: png: image too large: 2147483647x2147483647\n"))
        << r.err;
}

}  // namespace
}  // namespace walltint
