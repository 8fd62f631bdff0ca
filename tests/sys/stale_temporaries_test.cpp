#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "sys/output_file.hpp"
#include "sys/temporary_path.hpp"

namespace walltint {
namespace {

using test::TempDir;

// Only a temporary whose process is gone and whose file nobody holds locked goes; every
// other name stays, whatever it looks like.
TEST(StaleTemporaries, OnlyUnusedFilesOfGoneProcessesGo) {
    TempDir dir;
    const std::string dead = std::to_string(test::deadPid());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> stale{".pic.tmp-" + dead + "-0", ".a.b.tmp-" + dead + "-17"};
    const std::vector<std::string> kept{
        ".pic.tmp-" + self + "-0",     // a live process
        ".locked.tmp-" + dead + "-0",  // written by a process this one cannot see
        "pic.tmp-" + dead + "-0",      // not hidden
        ".pic.tmp-" + dead,            // no counter
        ".pic.tmp-" + dead + "-x",
        ".pic.tmp-0-0",
        ".tmp-" + dead + "-0",       // no name
        ".pic.tmp-99999999999-0",    // no process number
        ".dir.tmp-" + dead + "-0",   // a directory
        ".link.tmp-" + dead + "-0",  // a symbolic link
        "pic",
    };
    for (const std::string& name : stale) test::writeFile(dir / name, "partial");
    for (const std::string& name : kept) {
        if (name.starts_with(".dir."))
            ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
        else if (name.starts_with(".link."))
            ASSERT_EQ(::symlink("pic", (dir / name).c_str()), 0);
        else
            test::writeFile(dir / name, "kept");
    }
    int locked = ::open((dir / (".locked.tmp-" + dead + "-0")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    removeStaleTemporaries(dir.path());
    ::close(locked);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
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

}  // namespace
}  // namespace walltint
