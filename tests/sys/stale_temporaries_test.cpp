#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/in_memory.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "sys/output_file.hpp"
#include "sys/temporary_path.hpp"

namespace walltint {
namespace {

using test::TempDir;

// Only a temporary made for the name swept, whose process is gone and whose file nobody
// holds locked, goes; every other name stays, whatever it looks like.
TEST(StaleTemporaries, OnlyUnusedTemporariesOfTheNameGo) {
    TempDir dir;
    const std::string dead = std::to_string(test::deadPid());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> stale{".pic.tmp-" + dead + "-0", ".pic.tmp-" + dead + "-17"};
    const std::vector<std::string> kept{
        "pic",                         // the name itself
        ".pic.tmp-" + self + "-0",     // a live process
        ".locked.tmp-" + dead + "-0",  // written by a process this one cannot see
        ".other.tmp-" + dead + "-0",   // another name's, left to the run that makes it
        ".a.pic.tmp-" + dead + "-0",   // another name's that ends like this one
        "..pic.tmp-" + dead + "-0",    // the temporary of a name ".pic"
        "pic.tmp-" + dead + "-0",      // not hidden
        ".pictmp-" + dead + "-0",      // no dot before tmp
        ".pic.tmp" + dead + "-0",      // no dash after tmp
        ".pic.tmp-" + dead,            // no counter
        ".pic.tmp-" + dead + "-",
        ".pic.tmp-" + dead + "-x",
        ".pic.tmp-" + dead + "-01",  // a counter as nobody writes it
        ".pic.tmp-0" + dead + "-0",  // a process number as nobody writes it
        ".pic.tmp-0-0",              // no process
        ".pic.tmp-99999999999-0",    // no process number
        ".pic.tmp-" + dead + "-0-0",
        ".pic.tmp-" + dead + "-99999999999",
        ".pic.tmp-" + dead + "-0.png",
    };
    for (const std::string& name : stale) test::writeFile(dir / name, "partial");
    for (const std::string& name : kept) test::writeFile(dir / name, "kept");
    // Names of the pattern that are no file nobody holds: a directory, a link, a locked file.
    const std::string dirName = ".pic.tmp-" + dead + "-1", linkName = ".pic.tmp-" + dead + "-2";
    ASSERT_EQ(::mkdir((dir / dirName).c_str(), 0755), 0);
    ASSERT_EQ(::symlink("pic", (dir / linkName).c_str()), 0);
    const std::string lockedName = ".pic.tmp-" + dead + "-3";
    test::writeFile(dir / lockedName, "being written");
    int locked = ::open((dir / lockedName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    removeStaleTemporaries(dir.path(), "pic");
    ::close(locked);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {dirName, linkName, lockedName});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

// A name too long to keep whole in its temporaries' names is swept by the part that is kept.
TEST(StaleTemporaries, LongNameIsSweptByItsBeginning) {
    TempDir dir;
    const std::string dead = std::to_string(test::deadPid());
    const std::string name(250, 'n');
    const std::string stale = "." + name.substr(0, 200) + ".tmp-" + dead + "-0";
    test::writeFile(dir / stale, "partial");
    removeStaleTemporaries(dir.path(), name);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// A named temporary is locked while it is written, so that no other process takes it for a
// stale one.
TEST(StaleTemporaries, NamedTemporaryBeingWrittenIsLocked) {
    TempDir dir;
    auto file = OutputFile::create(dir / "pic", OutputFile::Staging::named);
    ASSERT_TRUE(file) << file.error().text;
    std::vector<std::string> entries = dir.entries();
    ASSERT_EQ(entries.size(), 1u);
    int other = ::open((dir / entries[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
}

// sweepStoppedAtItsLock runs removeStaleTemporaries(dir, name) in a child that this process
// traces, and calls meanwhile while the child stands at the start of its first flock: it has
// opened the file it judges, and will look at the name once more before it removes it. It
// gives false where this process may not trace.
bool sweepStoppedAtItsLock(const std::string& dir, const std::string& name,
                           const std::function<void()>& meanwhile) {
    pid_t sweeper = ::fork();
    if (sweeper == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(77);
        ::raise(SIGSTOP);
        removeStaleTemporaries(dir, name);
        ::_exit(0);
    }
    int status = test::waitFor(sweeper);
    if (WIFEXITED(status)) return false;
    ::ptrace(PTRACE_SETOPTIONS, sweeper, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool traced = true;
    for (;;) {
        EXPECT_EQ(::ptrace(PTRACE_SYSCALL, sweeper, nullptr, nullptr), 0);
        status = test::waitFor(sweeper);
        if (!WIFSTOPPED(status)) break;
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, sweeper, sizeof info, &info) <= 0) {
            traced = false;  // a kernel before 5.3
            ::kill(sweeper, SIGKILL);
            break;
        }
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_flock) {
            meanwhile();
            ::ptrace(PTRACE_DETACH, sweeper, nullptr, nullptr);
            break;
        }
    }
    if (WIFSTOPPED(status)) status = test::waitFor(sweeper);
    EXPECT_TRUE(!traced || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "wait status " << status;
    return traced;
}

// Between finding a temporary unused and removing it, its name may have been given to another
// file: its process number reused by a new writer after another run removed the old file.
// Only the file that was found unused goes.
TEST(StaleTemporaries, FileThatTookTheNameSinceStays) {
    TempDir dir;
    const std::string name = ".pic.tmp-" + std::to_string(test::deadPid()) + "-0";
    test::writeFile(dir / name, "partial");
    test::writeFile(dir / "new", "being written");
    bool traced = sweepStoppedAtItsLock(dir.path(), "pic", [&] {
        ASSERT_EQ(::rename((dir / "new").c_str(), (dir / name).c_str()), 0);
    });
    if (!traced) GTEST_SKIP() << "this process may not trace its children";
    EXPECT_EQ(readFile(dir / name).value_or("gone"), "being written");
}

}  // namespace
}  // namespace walltint
