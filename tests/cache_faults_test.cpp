// Faults while the cache file is written, and runs that meet over one cache: a later run
// must never find a broken file under a cache name, which it would show forever.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "codec/png_encode.hpp"
#include "reference/png_reader.hpp"
#include "support/in_memory.hpp"
#include "support/walltint_run.hpp"
#include "sys/output_file.hpp"

namespace walltint {
namespace {

using Clock = std::chrono::steady_clock;

std::string contentOf(const std::string& path) {
    auto content = readFile(path);
    return content ? *content : "unreadable: " + content.error().text;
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

// killAtChosenMoments starts processes one after another with startWriting, which gives a
// process once it is about to write the cache file, or -1 when it ended before. Each process
// stops itself once the file is complete, so it is still there for the signal, which comes
// at a moment spread evenly over window, the time from the start of writing to that stop:
// run i of runs gets it i / (runs - 1) of the way. check then looks at what it left. It gives
// how many processes the signal ended.
int killAtChosenMoments(int runs, Clock::duration window, int signal,
                        const std::function<pid_t()>& startWriting,
                        const std::function<void()>& check) {
    int killed = 0;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        pid_t pid = startWriting();
        if (pid > 0) {
            std::this_thread::sleep_for(window * i / (runs - 1));
            ::kill(pid, signal);
            // A stopped process acts on the signal once it goes on. One that holds the signal
            // back, as the C library holds every signal while it starts a child, can still be
            // stopped after the SIGCONT, by the very child it started; so it is let go on
            // again until it has ended.
            int status = 0;
            do {
                ::kill(pid, SIGCONT);
                status = test::waitFor(pid, WUNTRACED);
            } while (WIFSTOPPED(status));
            if (WIFSIGNALED(status) && WTERMSIG(status) == signal) ++killed;
        }
        check();
    }
    return killed;
}

// untilStopped gives the time until pid stops itself, then lets it go on to its end; it
// checks that the process ended by itself with status 0.
Clock::duration untilStopped(pid_t pid) {
    Clock::time_point start = Clock::now();
    int status = test::waitFor(pid, WUNTRACED);
    Clock::duration stopped = Clock::now() - start;
    EXPECT_TRUE(WIFSTOPPED(status)) << status;
    if (!WIFSTOPPED(status)) return stopped;
    ::kill(pid, SIGCONT);
    status = test::waitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return stopped;
}

// expectNothingButTheWholeFile checks that dir holds nothing, or only the complete cache
// file name of width x height.
void expectNothingButTheWholeFile(const std::string& dir, const std::string& name, uint32_t width,
                                  uint32_t height) {
    std::vector<std::string> entries = test::directoryEntries(dir);
    if (entries.empty()) return;
    ASSERT_EQ(entries, std::vector<std::string>{name});
    DecodedPng cached = decodePngFileIndependently(dir + "/" + name);
    ASSERT_EQ(cached.error, "");
    EXPECT_EQ(cached.width, width);
    EXPECT_EQ(cached.height, height);
}

// untilNamed reads a run's standard error until it names its cache file, which it does just
// before it creates it; it tells whether that came before the run closed the stream, and
// within the wait limit.
bool untilNamed(int err) {
    const Clock::time_point deadline = Clock::now() + test::waitLimit;
    std::string seen;
    char buffer[4096];
    while (seen.find("new filename: ") == std::string::npos) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd stream{err, POLLIN, 0};
        int ready = left.count() > 0 ? ::poll(&stream, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0) continue;  // interrupted
        if (ready == 0) {
            ADD_FAILURE() << "no cache file named within " << test::waitLimit.count()
                          << " s; the run wrote:\n"
                          << seen;
            return false;
        }
        ssize_t n = ::read(err, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// The cache file appears only once complete, and a killed run leaves nothing else behind.
// Each run here is killed at a moment after it named its cache file, from at once to after
// the file is complete, mostly while the picture is being encoded or written: the cache
// holds nothing or the whole picture.
TEST(CacheFaults, KilledRunLeavesNothingButAWholeCacheFile) {
    test::WalltintRun run;
    run.tint(R"("Colorize": [200, 40, 30], "Contrast": -20, "Gamma": 1.2)");
    run.picture("noise.png", test::noisePng(800, 600, 2));
    // The run stops itself when it asks the daemon to preload the finished file.
    run.hyprctl("#!/bin/sh\ncase \"$2\" in preload) kill -STOP \"$PPID\";; esac\nprintf 'ok\\n'\n");
    const std::string cache = run.cachePath("noise");

    // startWriting starts a run without its cache file and waits until it names that file.
    auto startWriting = [&run, &cache]() -> pid_t {
        std::filesystem::remove(cache);
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) return -1;
        pid_t pid = run.start(test::toNullDevice, err[1]);
        ::close(err[1]);
        bool named = untilNamed(err[0]);
        ::close(err[0]);  // the run's later lines go nowhere
        if (named) return pid;
        ::kill(pid, SIGKILL);  // one that did not name the file in time is given up
        test::waitFor(pid);
        return -1;
    };
    auto check = [&run] { expectNothingButTheWholeFile(run.images(), "noise", 800, 600); };

    pid_t calibration = startWriting();
    ASSERT_GT(calibration, 0);
    const Clock::duration window = untilStopped(calibration);
    check();

    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        EXPECT_EQ(killAtChosenMoments(8, window, signal, startWriting, check), 8);
    }
    std::filesystem::remove(cache);
    run.hyprctl("#!/bin/sh\nprintf 'ok\\n'\n");
    test::RunOutcome r = run.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decodePngFileIndependently(cache).error, "");
}

// Where the cache directory holds no unnamed files, the content is written under a named
// temporary, which a stop signal removes before the process ends; SIGKILL cannot be
// answered. Each process here writes the cache file as a run does and is stopped at a
// moment from its temporary's appearing to after the file is complete.
TEST(CacheFaults, StoppedWriteOfANamedTemporaryLeavesNothingButAWholeFile) {
    test::TempDir dir;
    const RGBAImage picture = test::noiseImage(800, 600, 2);
    const std::string path = dir / "noise";

    auto startWriting = [&]() -> pid_t {
        std::filesystem::remove(path);
        pid_t pid = ::fork();
        if (pid == 0) {
            auto file = OutputFile::create(path, OutputFile::Staging::named);
            auto write = [&](std::span<const uint8_t> bytes) { return file->write(bytes); };
            bool written = file && encodePng(picture, write) && file->commit();
            ::raise(SIGSTOP);
            _exit(written ? 0 : 1);
        }
        for (Clock::time_point deadline = Clock::now() + test::waitLimit;;) {
            if (!dir.entries().empty()) return pid;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "no temporary within " << test::waitLimit.count() << " s";
                ::kill(pid, SIGKILL);
                test::waitFor(pid);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    auto check = [&] { expectNothingButTheWholeFile(dir.path(), "noise", 800, 600); };

    pid_t calibration = startWriting();
    ASSERT_GT(calibration, 0);
    const Clock::duration window = untilStopped(calibration);
    check();

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        EXPECT_EQ(killAtChosenMoments(6, window, signal, startWriting, check), 6);
    }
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
        int status = test::waitFor(pid);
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
