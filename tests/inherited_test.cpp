// What a launcher hands on through exec, and what earlier runs left: signal dispositions,
// resource limits, a working directory too long for the system, a control tool that
// lingers or hangs, the temporaries of killed runs. Each disposition and limit is set in the
// process that execs the program, as a launcher would, and none may end the run badly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "reference/png_reader.hpp"
#include "support/emulation.hpp"
#include "support/fixtures.hpp"
#include "support/processes.hpp"
#include "support/recording_run.hpp"

namespace walltint {
namespace {

using test::endsWithFatal;
using test::RecordingRun;

// pids reads the process numbers that a stand-in wrote to path, one a line.
std::vector<pid_t> pids(const std::string& path) {
    std::vector<pid_t> found;
    std::ifstream in(path);
    for (pid_t pid; in >> pid;) found.push_back(pid);
    return found;
}

// A launcher that ignores SIGCHLD hands that on through exec; the run must still learn how
// each hyprctl ended.
TEST(Inherited, IgnoredSigchldLosesNoExitStatus) {
    const std::vector<std::string> ignoringSigchld{"/usr/bin/env", "--ignore-signal=CHLD", "--"};
    struct Case {
        std::string answer, fatal;  // a regular expression
    } cases[] = {
        {"printf 'ok\\n'; exit 3", "preload failed!exit status 3"},
        {"ulimit -c 0; kill -SEGV $$", "preload failed!signal: Segmentation fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        RecordingRun run;
        run.answering(c.answer);
        test::RunOutcome r = run.runUnder(ignoringSigchld);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWithFatal(r.err, c.fatal)) << r.err;
        EXPECT_EQ(run.requests(), "preload\n");
    }

    // Today's daemon refuses the preload with status 1, which selects the direct exchange.
    test::WalltintRun run;
    run.picture("noise.png", test::noisePng(64, 48, 3));
    test::RunOutcome r = run.runUnder(ignoringSigchld);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(run.dir / "shown").value_or(""), run.cachePath("noise"));
}

// Under a file-size limit a write beyond it fails with the step's fatal line instead of
// killing the run, and a log line that cannot be written is dropped like any other.
TEST(Inherited, FileSizeLimitFailsTheWriteNotTheRun) {
    const std::vector<std::string> limited{"/usr/bin/prlimit", "--fsize=102400", "--"};
    {
        SCOPED_TRACE("a cache file beyond the limit");
        RecordingRun run;
        run.picture("noise.png", test::noisePng(256, 256, 1));  // about 200 KiB once cached
        test::RunOutcome r = run.runUnder(limited);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWithFatal(
            r.err, "encode failed: write " + run.cachePath("noise") + ": File too large"))
            << r.err;
        EXPECT_EQ(test::directoryEntries(run.images()), std::vector<std::string>{});
        EXPECT_EQ(run.requests(), "");
    }
    {
        SCOPED_TRACE("standard error appended to a log already past the limit");
        RecordingRun run;
        const std::string log = run.dir / "log";
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 204800), 0);  // a hole: nothing is written out
        int status = test::waitFor(run.start(test::toNullDevice, fd, limited));
        ::close(fd);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(run.requests(), "preload\nwallpaper\nunload\n");
        EXPECT_EQ(decodePngFileIndependently(run.cachePath("noise")).error, "");
        struct stat st;
        ASSERT_EQ(::stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 204800);
    }
}

// A launcher may leave the stack limit small; the run raises it to what it needs, and ends
// with a fatal line, before anything else, where the hard limit does not allow that.
TEST(Inherited, SmallStackLimit) {
    struct Case {
        std::string limit;  // prlimit's: SOFT: or SOFT:HARD
        std::string fatal;  // none when the run succeeds
    } cases[] = {
        {"65536:", ""},
        {"65536:65536", "stack limit too low: the hard limit is 64 KiB, a run needs 512 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        RecordingRun run;
        run.picture("photo.jpg", readFixture("ycc420-progressive.jpg"));
        ASSERT_EQ(::unlink((run.dir / "collection/chsck/noise.png").c_str()), 0);
        test::RunOutcome r = run.runUnder({"/usr/bin/prlimit", "--stack=" + c.limit, "--"});
        if (c.fatal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(decodePngFileIndependently(run.cachePath("photo")).error, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(endsWithFatal(r.err, c.fatal)) << r.err;
            EXPECT_EQ(test::directoryEntries(run.images()), std::vector<std::string>{});
            EXPECT_EQ(run.requests(), "");
        }
    }
}

// A hyprctl, or a wrapper script, that leaves a process behind holding its standard output:
// the run takes the answer once hyprctl has exited and does not wait for that process.
TEST(Inherited, ProcessThatHyprctlLeavesBehindIsNotWaitedFor) {
    RecordingRun run;
    const std::string lingering = run.dir / "lingering";
    run.answering("sleep 60 & echo $! >> '" + lingering + "'; printf 'ok\\n'");
    test::RunOutcome r = run.run();
    std::vector<pid_t> left = pids(lingering);
    for (pid_t pid : left) {
        EXPECT_TRUE(test::isRunning(pid)) << pid << " was waited for";
        ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run.requests(), "preload\nwallpaper\nunload\n");
    EXPECT_EQ(left.size(), 3u);
}

// A hyprctl that hangs is given up after 10 s, with what it started. This test takes those
// 10 s.
TEST(Inherited, HyprctlThatHangsIsEndedWithItsProcessGroup) {
    RecordingRun run;
    const std::string hung = run.dir / "hung";
    run.answering("sleep 1000 & echo $! > '" + hung + "'; wait");
    test::RunOutcome r = run.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWithFatal(r.err, "preload failed!hyprctl did not answer within 10 s")) << r.err;
    EXPECT_EQ(run.requests(), "preload\n");
    std::vector<pid_t> started = pids(hung);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(test::endsSoon(started[0]));
}

// pidsOnceWritten waits until the stand-in has written count process numbers to path, for
// at most a minute, and gives those it found.
std::vector<pid_t> pidsOnceWritten(const std::string& path, std::size_t count) {
    std::vector<pid_t> found;
    for (int waited = 0; waited < 6000 && (found = pids(path)).size() < count; ++waited)
        ::usleep(10000);
    return found;
}

// A stop signal while hyprctl hangs ends hyprctl, and what it started, before it ends the
// run: hyprctl runs in a process group of its own, which a terminal's Ctrl-C or hang-up does
// not reach, and a run that died without it would leave it running. The run still ends by
// the signal, as the shell that started it expects. A signal that the launcher had the run
// ignore (nohup) stays ignored.
TEST(Inherited, StopSignalWhileHyprctlHangsLeavesNothingRunning) {
    // setsid puts the run into a process group of its own, as a shell's job control does.
    const std::vector<std::string> ownGroup{"/usr/bin/setsid", "--"};
    struct Case {
        int signal;
        bool toGroup;  // sent to the run's process group, as a terminal sends it
        std::vector<std::string> command;
        bool ignored;
    } cases[] = {
        {SIGINT, true, ownGroup, false},
        {SIGHUP, true, ownGroup, false},
        {SIGTERM, false, ownGroup, false},
        {SIGHUP, true, {"/usr/bin/env", "--ignore-signal=HUP", "/usr/bin/setsid", "--"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.ignored ? ", ignored" : ""));
        RecordingRun run;
        const std::string hung = run.dir / "hung";
        // Where the signal is ignored the stand-in answers after a while, which is enough
        // for the signal to come first.
        run.answering("echo $$ >> '" + hung + "'; sleep " + (c.ignored ? "1" : "1000") +
                      " & echo $! >> '" + hung + "'; wait; printf 'ok\\n'");
        pid_t pid = run.start(test::toNullDevice, test::toNullDevice, c.command);
        ASSERT_GT(pid, 0);
        std::vector<pid_t> started = pidsOnceWritten(hung, 2);
        ASSERT_EQ(started.size(), 2u);
        ASSERT_EQ(::kill(c.toGroup ? -pid : pid, c.signal), 0);
        std::optional<int> ended = test::waitWithin(pid, 60);
        ASSERT_TRUE(ended) << "the run did not end";
        int status = *ended;
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
            EXPECT_EQ(run.requests(), "preload\nwallpaper\nunload\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
                << "wait status " << status;
            EXPECT_EQ(run.requests(), "preload\n");
            EXPECT_FALSE(test::isRunning(started[0])) << "hyprctl was left running";
            EXPECT_TRUE(test::endsSoon(started[1], 2)) << "what hyprctl started was left running";
        }
        for (pid_t left : pids(hung)) ::kill(left, SIGKILL);
    }
}

// deepDirectory makes a chain of directories below base whose path is longer than the
// system takes, and gives the command that changes into it a step at a time.
std::vector<std::string> deepDirectory(const std::string& base, std::string& path) {
    const std::string name(200, 'd');
    std::string script;
    path = base;
    while (path.size() <= PATH_MAX) {
        path += "/" + name;
        script += "cd -P " + name + " && ";
    }
    int fd = ::open(base.c_str(), O_DIRECTORY | O_CLOEXEC);
    for (std::size_t made = base.size(); made < path.size(); made += name.size() + 1) {
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    EXPECT_EQ(::mkdirat(fd, "images", 0755), 0);
    int config = ::openat(fd, "config.json", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    std::string json = R"({"Root": ")" + base + R"(/collection"})";
    EXPECT_EQ(::write(config, json.data(), json.size()), static_cast<ssize_t>(json.size()));
    ::close(config);
    ::close(fd);
    return {"/bin/sh", "-c", script + "exec \"$0\" \"$@\""};
}

// A working directory whose path is longer than PATH_MAX still takes the cache file, made
// relative to it; the path in full is too long for hyprpaper to open, which the preload says.
TEST(Inherited, WorkingDirectoryLongerThanPathMax) {
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << ", given a root to load libraries from, fails getcwd in a working "
                        "directory longer than PATH_MAX";
    RecordingRun run;
    std::string deep;
    test::RunOutcome r = run.runUnder(deepDirectory(run.dir.path(), deep));
    const std::string curr = deep + "/images/noise";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" curr:  " + curr + "\n"), std::string::npos);
    EXPECT_NE(r.err.find(" path:  " + curr + "\n"), std::string::npos);
    EXPECT_TRUE(endsWithFatal(r.err, "preload failed!the path is " + std::to_string(curr.size()) +
                                         " bytes long, longer than hyprpaper can open (" +
                                         std::to_string(PATH_MAX - 1) + " bytes)"))
        << r.err.substr(r.err.size() - 300);
    EXPECT_EQ(run.requests(), "");

    // The cache file, reached a directory at a time.
    int fd = ::open(run.dir.path().c_str(), O_DIRECTORY | O_CLOEXEC);
    std::string_view below = std::string_view(deep).substr(run.dir.path().size() + 1);
    for (std::size_t start = 0; fd >= 0 && start < below.size();) {
        std::size_t slash = std::min(below.find('/', start), below.size());
        int next = ::openat(fd, std::string(below.substr(start, slash - start)).c_str(),
                            O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        start = slash + 1;
    }
    ASSERT_GE(fd, 0);
    int cache = ::openat(fd, "images/noise", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(cache, 0);
    EXPECT_EQ(decodePngFileIndependently("/proc/self/fd/" + std::to_string(cache)).error, "");
    ::close(cache);
}

// Runs killed beyond answering leave their temporaries; the next run to draw the picture
// removes those whose process is gone, and leaves the file of a run that still writes it,
// and every other picture's.
TEST(Inherited, TemporariesOfKilledRunsAreRemoved) {
    RecordingRun run;
    const std::string dead = std::to_string(test::deadPid());
    const std::string stale = ".noise.tmp-" + dead + "-0";
    const std::string live = ".noise.tmp-" + std::to_string(::getpid()) + "-0";
    const std::string other = ".other.tmp-" + dead + "-0";
    test::writeFile(run.images() + "/" + stale, "partial");
    test::writeFile(run.images() + "/" + live, "being written");
    test::writeFile(run.images() + "/" + other, "partial");
    test::RunOutcome r = run.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::directoryEntries(run.images()),
              (std::vector<std::string>{live, other, "noise"}));
}

// A picture may be named like a temporary of a process that is gone; its cache file is no
// temporary, and each run that draws it shows it.
TEST(Inherited, PictureNamedLikeATemporaryIsShownEveryRun) {
    test::WalltintRun run;
    const std::string name = ".wall.tmp-" + std::to_string(test::deadPid()) + "-1";
    run.picture(name + ".png", test::noisePng(64, 48, 3));
    for (const char* which : {"the run that tints it", "the run that finds it cached"}) {
        SCOPED_TRACE(which);
        ASSERT_EQ(::unlink((run.dir / "shown").c_str()) == 0 || errno == ENOENT, true);
        test::RunOutcome r = run.run();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(run.dir / "shown").value_or(""), run.cachePath(name));
        EXPECT_EQ(test::directoryEntries(run.images()), std::vector<std::string>{name});
    }
}

}  // namespace
}  // namespace walltint
