/*
 * Tests the float select, the cutting of a range into bands, the running of those bands on worker
 * threads and the blank temporary image. The SplitRange tests pin the cuts with literal bands; the
 * Parallelize tests then use split as their expectation, so a fault in splitRange shows in the
 * former first. Recorder gathers what the workers were given, and is read once parallelize has
 * returned.
 */
#include "filters/utils.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "raster/raster.hpp"
#include "support/emulation.hpp"

namespace walltint {
namespace {

using Band = std::pair<int64_t, int64_t>;

// Bands are kept in the order splitRange hands them out, so comparisons with the result check the
// order too.
std::vector<Band> split(int64_t start, int64_t stop, int64_t n) {
    std::vector<Band> bands;
    splitRange(start, stop, n, [&](int64_t a, int64_t b) { bands.emplace_back(a, b); });
    return bands;
}

// A select must hand over the chosen float's bits untouched: the sign of a zero, a NaN's
// payload and a denormal, and never mix bits of the other value in.
TEST(Selectf32, GivesTheChosenBitsExactly) {
    const float values[] = {
        0.0f, -0.0f,    1.0f, std::bit_cast<float>(0x00000001u), std::bit_cast<float>(0x7FA00001u),
        -NAN, INFINITY, 0.5f};
    for (float a : values) {
        for (float b : values) {
            // The bits are compared as integers, since == takes 0.0 and -0.0 as equal and finds a
            // NaN unequal even to itself.
            EXPECT_EQ(std::bit_cast<uint32_t>(selectf32(true, a, b)), std::bit_cast<uint32_t>(a));
            EXPECT_EQ(std::bit_cast<uint32_t>(selectf32(false, a, b)), std::bit_cast<uint32_t>(b));
        }
    }
}

TEST(SplitRange, CutsContiguousBandsLongestFirst) {
    struct Case {
        int64_t start, stop, n;
        std::vector<Band> bands;
    };
    // Ten rows in three bands are three each with one left over, which goes to the first: 4, 3, 3.
    // More bands than rows are cut down to one row each, a count of zero or less acts as one, and
    // an empty or reversed range gives no band.
    const Case cases[] = {
        {0, 10, 3, {{0, 4}, {4, 7}, {7, 10}}},
        {0, 3, 8, {{0, 1}, {1, 2}, {2, 3}}},
        {100, 110, 4, {{100, 103}, {103, 106}, {106, 108}, {108, 110}}},
        {-5, 5, 2, {{-5, 0}, {0, 5}}},
        {7, 12, 0, {{7, 12}}},
        {7, 12, -3, {{7, 12}}},
        {5, 5, 4, {}},
        {5, 3, 4, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.start, c.stop, c.n), c.bands)
            << c.start << ".." << c.stop << " / " << c.n;
    }
    std::vector<Band> eighths = split(0, 1080, 8);
    ASSERT_EQ(eighths.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(eighths[i], Band(135 * i, 135 * (i + 1)));
}

// Recorder notes every band parallelize hands out and the thread it ran on.
struct Recorder {
    // Guards bands and threads, which several workers add to at once.
    std::mutex mutex;
    std::vector<Band> bands;
    std::set<std::thread::id> threads;

    // The function holds a pointer to this Recorder, which must outlive its use.
    std::function<void(int64_t, int64_t)> fn() {
        return [this](int64_t a, int64_t b) {
            std::lock_guard lock(mutex);
            bands.emplace_back(a, b);
            threads.insert(std::this_thread::get_id());
        };
    }
    // Workers finish in no fixed order, so the bands are sorted before they are compared. This
    // sorts in place without the lock, so it may be called only after the workers are done.
    std::vector<Band> sorted() {
        std::sort(bands.begin(), bands.end());
        return bands;
    }
};

TEST(Parallelize, RunsEachBandOnAWorkerOfItsOwn) {
    int64_t procs = availableProcessors();
    // The counts cover one row, one row for each processor, and an uneven cut: with 4 processors,
    // 13 rows become 4, 3, 3, 3.
    for (int64_t rows : {int64_t{1}, procs, 3 * procs + 1}) {
        Recorder rec;
        parallelize(true, 10, 10 + rows, rec.fn());
        EXPECT_EQ(rec.sorted(), split(10, 10 + rows, procs)) << rows << " rows";
        // The set drops repeated ids, so equal sizes mean that no thread took two bands.
        EXPECT_EQ(rec.threads.size(), rec.bands.size());
        EXPECT_FALSE(rec.threads.contains(std::this_thread::get_id()));
    }
}

TEST(Parallelize, GivesFewerRowsThanProcessorsOneRowEach) {
    int64_t procs = availableProcessors();
    // With one processor the range below would be empty.
    if (procs < 2) GTEST_SKIP() << "needs two processors";
    Recorder rec;
    parallelize(true, 0, procs - 1, rec.fn());
    std::vector<Band> expected;
    for (int64_t y = 0; y < procs - 1; ++y) expected.emplace_back(y, y + 1);
    EXPECT_EQ(rec.sorted(), expected);
}

TEST(Parallelize, DisabledRunsOneBandOnOneWorker) {
    Recorder rec;
    parallelize(false, 3, 1000, rec.fn());
    EXPECT_EQ(rec.bands, (std::vector<Band>{{3, 1000}}));
    EXPECT_FALSE(rec.threads.contains(std::this_thread::get_id()));
}

TEST(Parallelize, EmptyRangeStartsNothing) {
    Recorder rec;
    parallelize(true, 4, 4, rec.fn());
    parallelize(true, 4, 2, rec.fn());
    EXPECT_TRUE(rec.bands.empty());
}

TEST(Parallelize, CountsOnlyTheProcessorsOfTheAffinity) {
    // Affinity is per thread, so a helper thread narrows its own without touching the test's.
    int64_t procs = 0;
    Recorder rec;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // The processor it is running on is one that the thread is allowed to use, so the call
        // can't ask for a forbidden one.
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        procs = availableProcessors();
        parallelize(true, 0, 50, rec.fn());
    }).join();
    // A failed ASSERT inside the lambda leaves only the lambda; procs is then still 0 and fails
    // here.
    EXPECT_EQ(procs, 1);
    EXPECT_EQ(rec.bands, (std::vector<Band>{{0, 50}}));
}

TEST(ParallelizeDeathTest, DrawsEveryBandWhenNoThreadCanStart) {
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << "the death test execs the test program again, which this machine "
                        "runs only under "
                     << emulator;
    // In a child limited to the processes it already has, every thread start fails; root
    // ignores that limit, so the child first becomes an ordinary user.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each exit code names the step that failed: 2 for giving up root, 3 for setting the limit, 4
    // for a band run off the calling thread, 5 for a row not drawn exactly once. Only 0 passes.
    auto child = [] {
        std::thread::id caller = std::this_thread::get_id();
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(3);
        std::vector<int> drawn(100);
        bool elsewhere = false;
        parallelize(true, 0, 100, [&](int64_t a, int64_t b) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            for (int64_t y = a; y < b; ++y) ++drawn[static_cast<std::size_t>(y)];
        });
        if (elsewhere) std::_Exit(4);  // the limit did not hold, so nothing was tested
        // Counting the draws catches a row drawn again by the fallback as well as one left out.
        for (int n : drawn) {
            if (n != 1) std::_Exit(5);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST(CreateTempImage, IsTransparentBlackStraight16Bit) {
    auto img = createTempImage(rect(-2, 3, 5, 7));
    EXPECT_EQ(img->bounds(), rect(-2, 3, 5, 7));
    // The bounds are 5 - -2 = 7 wide and 7 - 3 = 4 high, with four 16-bit channels, 8 bytes, to a
    // pixel.
    ASSERT_EQ(img->pix.size(), 7u * 4 * 8);
    for (std::size_t i = 0; i < img->pix.size(); ++i) ASSERT_EQ(img->pix[i], 0) << i;
}

}  // namespace
}  // namespace walltint
