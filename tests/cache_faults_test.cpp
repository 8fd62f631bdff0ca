// Faults while the cache file is written, and runs that meet over one cache: a later run
// must never find a broken file under a cache name, which it would show forever.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "platform/png_reader.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

using Clock = std::chrono::steady_clock;

std::string contentOf(const std::string& path) {
    auto content = readFile(path);
    return content ? *content : "unreadable: " + content.error().text;
}

// waitFor reaps pid and gives its wait status.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// SmallDisk mounts a tmpfs of 64 KiB on the cache directory while it lives.
class SmallDisk {
public:
    explicit SmallDisk(std::string dir) : dir_(std::move(dir)) {
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
        if (!mounted_) reason_ = std::strerror(errno);
    }
    SmallDisk(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string reason_;
};

TEST(CacheFaults, FullDiskLeavesNeitherCacheFileNorTemporary) {
    test::WalltintRun run;
    SmallDisk disk(run.images());
    if (!disk.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs on the cache: " << disk.reason();
    run.picture("noise.png", test::noisePng(256, 256, 1));  // about 200 KiB once cached

    test::RunOutcome r = run.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("\\d{2}:\\d{2}:\\d{2} encode failed: write " + run.cachePath("noise") +
                          ": No space left on device\n$")))
        << r.err;
    EXPECT_EQ(test::directoryEntries(run.images()), std::vector<std::string>{});
}

// tintsShortOfMemory runs the program over source with the sanitizer's allocator standing in
// for a machine short of memory: it refuses every block over 8 MiB. The run must end with the
// tint's fatal line and leave nothing in the cache.
void tintsShortOfMemory(const RGBAImage& source) {
    test::WalltintRun run;
    run.picture("flat.png", test::encoded(source));
    test::RunOutcome r =
        run.run({"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("\\d{2}:\\d{2}:\\d{2} tint failed: out of memory\n$")))
        << r.err;
    EXPECT_EQ(test::directoryEntries(run.images()), std::vector<std::string>{});
}

// flatPicture is an opaque picture of one colour.
RGBAImage flatPicture(int64_t width, int64_t height) {
    RGBAImage source(rect(0, 0, width, height));
    for (std::size_t i = 0; i < source.pix.size(); ++i) source.pix[i] = i % 4 == 3 ? 255 : 7;
    return source;
}

// Running out of memory in the tint, after the picture was decoded, is a fatal line too: the
// decoded source of 7.2 MB fits in a block, the tint's temporaries of 14.4 MB do not.
TEST(CacheFaults, OutOfMemoryWhileTintingEndsWithAFatalLine) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs AddressSanitizer's allocator limits";
#endif
    tintsShortOfMemory(flatPicture(1800, 1000));
}

// A worker's row buffer that cannot be had ends the run like any other shortage, never the
// process from inside a worker thread. A picture of one row 600000 pixels wide decodes into
// 2.4 MB and its temporaries take 4.8 MB; a row of floating-point pixels takes 9.6 MB.
TEST(CacheFaults, OutOfMemoryForAWorkersRowEndsWithAFatalLine) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs AddressSanitizer's allocator limits";
#endif
    tintsShortOfMemory(flatPicture(600000, 1));
}

// The cache file appears only by a rename of a complete file. Each run here is killed at a
// random moment after its temporary appeared, mostly while the picture is being encoded or
// written; whatever the moment, the cache name holds nothing or the whole picture.
TEST(CacheFaults, KilledRunNeverLeavesAPartialCacheFile) {
    test::WalltintRun run;
    run.tint(R"("Colorize": [200, 40, 30], "Contrast": -20, "Gamma": 1.2)");
    run.picture("noise.png", test::noisePng(800, 600, 2));
    const std::string cache = run.cachePath("noise");

    // writing waits until pid has put a new entry into the cache, its temporary, and tells
    // whether it did so before it exited.
    auto writing = [&run](pid_t pid, const std::vector<std::string>& before) {
        for (;;) {
            if (test::directoryEntries(run.images()) != before) return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };

    pid_t calibration = run.start();
    ASSERT_TRUE(writing(calibration, {}));
    Clock::time_point seen = Clock::now();
    ASSERT_TRUE(WIFEXITED(waitFor(calibration)));
    const auto window = Clock::now() - seen;
    ASSERT_EQ(decodePngFileIndependently(cache).error, "");

    std::mt19937 random(std::random_device{}());
    int killedWhileWriting = 0;
    for (int i = 0; i < 10; ++i) {
        std::filesystem::remove(cache);
        std::vector<std::string> before = test::directoryEntries(run.images());
        pid_t pid = run.start();
        if (writing(pid, before)) {
            std::uniform_int_distribution<int64_t> delay(0, (window / 2).count());
            std::this_thread::sleep_for(Clock::duration(delay(random)));
            ::kill(pid, SIGKILL);
            if (WIFSIGNALED(waitFor(pid))) ++killedWhileWriting;
        }
        if (std::filesystem::exists(cache)) {
            DecodedPng cached = decodePngFileIndependently(cache);
            ASSERT_EQ(cached.error, "") << "run " << i;
            EXPECT_EQ(cached.width, 800u);
            EXPECT_EQ(cached.height, 600u);
        }
    }
    EXPECT_GT(killedWhileWriting, 0);
    // Temporaries that killed runs left behind do not stand in a later run's way.
    std::filesystem::remove(cache);
    test::RunOutcome r = run.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decodePngFileIndependently(cache).error, "");
}

// A key press while the timer fires: runs that draw the same picture at once each write
// the cache file, and whichever wins, every cache file is whole and no temporary is left.
TEST(CacheFaults, ParallelRunsLeaveOnlyWholeCacheFiles) {
    const std::vector<std::string> names = {"a", "b", "c"};
    test::WalltintRun shared, reference;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string picture = test::noisePng(160, 120, 10 + static_cast<unsigned>(i));
        shared.picture(names[i] + ".png", picture);
        test::WalltintRun alone;
        alone.picture(names[i] + ".png", picture);
        ASSERT_EQ(alone.run().status, 0);
        reference.picture(names[i], contentOf(alone.cachePath(names[i])));
    }

    std::vector<pid_t> runs;
    for (int i = 0; i < 24; ++i) runs.push_back(shared.start());
    for (pid_t pid : runs) {
        int status = waitFor(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::vector<std::string> cached = test::directoryEntries(shared.images());
    EXPECT_FALSE(cached.empty());
    for (const std::string& name : cached) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::find(names.begin(), names.end(), name) != names.end());
        EXPECT_EQ(contentOf(shared.cachePath(name)),
                  contentOf(reference.dir / ("collection/chsck/" + name)));
    }
}

}  // namespace
}  // namespace walltint
