#include "sys/process.hpp"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <regex>

#include "support/emulation.hpp"
#include "support/in_memory.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace walltint {
namespace {

using test::TempDir;
using test::writeFile;

const std::string notFound = "exec: \"tool\": executable file not found in $PATH";
const std::string relative =
    "exec: \"tool\": cannot run executable found relative to current directory";

// SearchPath holds directories a/ to d/ in a fresh directory that is also the current
// one, so that relative and empty PATH entries can be tried.
class SearchPath : public test::InTempDir {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d"})
            ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
    }

    Result<std::string> find(const std::string& searchPath) {
        return findExecutable("tool", searchPath);
    }
};

TEST_F(SearchPath, FirstExecutableFileWins) {
    ASSERT_EQ(::mkdir((dir / "a/tool").c_str(), 0755), 0);  // a directory never counts
    writeFile(dir / "b/tool", "", 0644);                    // nor a file nobody may run
    writeFile(dir / "c/tool", "#!/bin/sh\n", 0755);
    writeFile(dir / "d/tool", "#!/bin/sh\n", 0755);
    EXPECT_EQ(find(dir / "a:" + dir / "b:" + dir / "c:" + dir / "d"), dir / "c/tool");
    EXPECT_EQ(find("/nonexistent:" + dir / "d"), dir / "d/tool");
}

TEST_F(SearchPath, NothingFound) {
    writeFile(dir / "b/tool", "", 0644);
    for (std::string searchPath :
         {std::string(), dir / "a", dir / "a:" + dir / "b", std::string(":")}) {
        auto found = find(searchPath);
        ASSERT_FALSE(found) << searchPath;
        EXPECT_EQ(found.error().text, notFound);
    }
}

TEST_F(SearchPath, MatchThroughRelativeEntryIsRefused) {
    writeFile(dir / "tool", "#!/bin/sh\n", 0755);
    writeFile(dir / "a/tool", "#!/bin/sh\n", 0755);
    writeFile(dir / "d/tool", "#!/bin/sh\n", 0755);
    // An empty entry, wherever it stands, is the current directory.
    for (std::string searchPath : {std::string("a"), std::string("./d"), ":" + dir.path() + "/d",
                                   dir / "b::" + dir / "d", dir / "b:"}) {
        auto found = find(searchPath);
        ASSERT_FALSE(found) << searchPath;
        EXPECT_EQ(found.error().text, relative) << searchPath;
    }
    // Relative entries that hold nothing are passed over.
    EXPECT_EQ(find("b:c:" + dir / "a"), dir / "a/tool");
}

// run runs a shell command line the way the daemon control runs its tool.
Result<ProcessExit> run(const std::string& script) {
    return runProcess("/bin/sh", {"sh", "-c", script});
}

TEST(RunProcess, KeepsStandardOutputAndReadsTheNullDevice) {
    auto exit = run("printf 'ok\\n'; cat");  // cat reads the null device
    ASSERT_TRUE(exit) << exit.error().text;
    EXPECT_EQ(exit->out, "ok\n");
    EXPECT_TRUE(exit->success());
    EXPECT_TRUE(exit->exitedWith(0));
}

// Standard error goes to the null device, however much of it there is, interleaved with far
// more output than a pipe holds; the output is kept whole.
TEST(RunProcess, SendsStandardErrorToTheNullDevice) {
    auto exit =
        run("test -c /dev/stderr && ! test -p /dev/stderr || exit 3; "
            "i=0; while [ $i -lt 200 ]; do head -c 16384 /dev/zero; "
            "head -c 16384 /dev/zero >&2; i=$((i+1)); done; head -c 100000000 /dev/zero >&2");
    ASSERT_TRUE(exit) << exit.error().text;
    EXPECT_EQ(exit->out.size(), 200u * 16384);
    EXPECT_TRUE(exit->success());
}

TEST(RunProcess, OutputBeyondTheLimitFailsTheRun) {
    struct Case {
        std::string script;
        Capture capture;
        std::string failure;  // empty when the run succeeds
    } cases[] = {
        {"head -c 1000 /dev/zero", {.limit = 1000}, ""},
        {"head -c 1001 /dev/zero", {.limit = 1000}, "standard output longer than 1000 bytes"},
        {"head -c 1001 /dev/zero >&2", {.limit = 1000}, ""},
        // A child that goes on writing is not waited for to the end of its output.
        {"yes", {.limit = 1 << 20}, "standard output longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto exit = runProcess("/bin/sh", {"sh", "-c", c.script}, c.capture);
        if (c.failure.empty()) {
            ASSERT_TRUE(exit) << exit.error().text;
            EXPECT_LE(exit->out.size(), 1000u);
        } else {
            ASSERT_FALSE(exit);
            EXPECT_EQ(exit.error().text, c.failure);
        }
    }
}

// The child starts as from a shell, whatever this process ignores or blocks.
TEST(RunProcess, ChildStartsWithDefaultSignalHandling) {
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
    sighandler_t savedPipe = ::signal(SIGPIPE, SIG_IGN);
    sighandler_t savedHangup = ::signal(SIGHUP, SIG_IGN);
    auto exit = runProcess("/bin/grep", {"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"});
    ::signal(SIGHUP, savedHangup);
    ::signal(SIGPIPE, savedPipe);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ASSERT_TRUE(exit) << exit.error().text;
    // The masks in hexadecimal, signal 1 the lowest bit. The C library keeps signals 32 and
    // 33 for itself, and may leave them ignored in a child; the test looks at 1 to 31.
    std::regex masks("SigBlk:\t0{8}([0-9a-f]{8})\nSigIgn:\t[0-9a-f]{8}([0-9a-f]{8})\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(exit->out, found, masks)) << exit->out;
    EXPECT_EQ(std::stoul(found[1], nullptr, 16) & 0x7fffffff, 0u) << "blocked: " << found[1];
    EXPECT_EQ(std::stoul(found[2], nullptr, 16) & 0x7fffffff, 0u) << "ignored: " << found[2];
}

TEST(RunProcess, InheritsEnvironmentAndDirectoryAndArgumentZero) {
    ::setenv("WALLTINT_PROBE", "a b,c", 1);
    auto exit = runProcess(
        "/bin/sh", {"probe", "-c", "printf '%s|%s|%s' \"$0\" \"$WALLTINT_PROBE\" \"$(pwd -P)\""});
    ::unsetenv("WALLTINT_PROBE");
    ASSERT_TRUE(exit) << exit.error().text;
    EXPECT_EQ(exit->out, "probe|a b,c|" + std::filesystem::current_path().string());
}

TEST(RunProcess, WordsHowTheChildEnded) {
    struct Case {
        std::string script, text;
    } cases[] = {
        {"printf 'ok\\n'; exit 1", "exit status 1"},
        {"exit 3", "exit status 3"},
        {"kill -KILL $$", "signal: Killed"},
        {"kill -TERM $$", "signal: Terminated"},
    };
    for (const Case& c : cases) {
        auto exit = run(c.script);
        ASSERT_TRUE(exit) << c.script;
        auto ended = exit->success();
        ASSERT_FALSE(ended) << c.script;
        EXPECT_EQ(ended.error().text, c.text);
    }
}

TEST(RunProcess, TellsOfDumpedCore) {
    ProcessExit exit{.out = {}, .waitStatus = SIGSEGV | WCOREFLAG};
    EXPECT_EQ(exit.success().error().text, "signal: Segmentation fault (core dumped)");
}

TEST(RunProcess, StartFailureIsTheSystemsReason) {
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " runs posix_spawn's vfork as a fork, so the child's "
                        "failure to exec never reaches the caller";
    TempDir dir;
    writeFile(dir / "garbage", "neither a script nor a program", 0755);
    auto exit = runProcess(dir / "garbage", {"garbage"});
    ASSERT_FALSE(exit);
    EXPECT_EQ(exit.error().text, "exec " + dir / "garbage" + ": Exec format error");
}

// The runner waits for the child's exit, not for the end of its output streams, which a
// process the child left behind may hold: what the child wrote until it exited is the answer.
TEST(RunProcess, TakesTheAnswerWhenTheChildExits) {
    TempDir dir;
    const std::string left = dir / "left";
    auto exit = run("printf 'ok\\n'; sleep 60 & echo $! > '" + left + "'; printf 'more'");
    ASSERT_TRUE(exit) << exit.error().text;
    EXPECT_EQ(exit->out, "ok\nmore");
    auto pid = readFile(left);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(test::isRunning(std::stoi(*pid)));
    ::kill(std::stoi(*pid), SIGKILL);
}

// A child that takes longer than the time limit is killed with all it started.
TEST(RunProcess, ChildBeyondTheTimeLimitIsEndedWithItsGroup) {
    TempDir dir;
    const std::string started = dir / "started";
    auto exit = runProcess(
        "/bin/sh", {"slow", "-c", "sleep 1000 & echo $! > '" + started + "'; printf 'ok\\n'; wait"},
        Capture{.timeLimit = std::chrono::milliseconds(300)});
    ASSERT_FALSE(exit);
    EXPECT_EQ(exit.error().text, "slow did not answer within 300 ms");
    auto pid = readFile(started);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(test::endsSoon(std::stoi(*pid)));

    auto quick = runProcess("/bin/sh", {"quick", "-c", "printf 'ok\\n'"},
                            Capture{.timeLimit = std::chrono::seconds(10)});
    ASSERT_TRUE(quick) << quick.error().text;
    EXPECT_EQ(quick->out, "ok\n");
}

// A child reaped unseen, as when this process ignores SIGCHLD, leaves no exit status to read:
// that is the run's failure, never a status 0.
TEST(RunProcess, WaitThatFindsNoChildFailsTheRun) {
    sighandler_t saved = ::signal(SIGCHLD, SIG_IGN);
    auto exit = run("exit 3");
    ::signal(SIGCHLD, saved);
    ASSERT_FALSE(exit);
    EXPECT_EQ(exit.error().text, "wait: No child processes");
}

// refusePidfdOpen has the system refuse pidfd_open to this process from now on, failing with
// error as a kernel before 5.3 (ENOSYS) or a sandbox that filters it (EPERM) does. A filter
// cannot be taken back: only a child process of the test sets one. It gives false where no
// filter can be set.
bool refusePidfdOpen(int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{.len = std::size(filter), .filter = filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the system refuses pidfd_open, the runner asks at short intervals whether the child
// has ended: every other test of the runner runs once more, in a child process where
// pidfd_open fails, and must pass there too, within a minute.
TEST(RunProcess, EveryCaseHoldsWherePidfdOpenIsRefused) {
    constexpr int noFilter = 77, notRefused = 78;
    for (int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(::strerror(error));
        pid_t tests = ::fork();
        if (tests == 0) {
            if (!refusePidfdOpen(error)) ::_exit(noFilter);
            errno = 0;
            if (::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0 || errno != error)
                ::_exit(notRefused);
            ::alarm(60);  // carried through exec: a run that hangs there is ended
            ::execl("/proc/self/exe", "sys_tests",
                    "--gtest_filter=RunProcess.*:-RunProcess.EveryCaseHoldsWherePidfdOpenIsRefused",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = test::waitFor(tests);
        if (WIFEXITED(status) && WEXITSTATUS(status) == noFilter)
            GTEST_SKIP() << "this process may not set a system call filter";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << "; the tests' output is above";
    }
}

TEST(RunProgram, FindsTheProgramOnPath) {
    TempDir dir;
    writeFile(dir / "tool", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n", 0755);
    std::string savedPath = std::getenv("PATH");
    ::setenv("PATH", ("/nonexistent:" + dir.path()).c_str(), 1);
    auto exit = runProgram("tool", {"hyprpaper", "a b"});
    auto missing = runProgram("absent", {});
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(exit) << exit.error().text;
    // A shell names its script by the path it was started with.
    EXPECT_EQ(exit->out, dir / "tool" + "|hyprpaper|a b|");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "exec: \"absent\": executable file not found in $PATH");
}

}  // namespace
}  // namespace walltint
