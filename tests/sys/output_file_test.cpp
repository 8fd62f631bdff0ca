/*
 * Takes OutputFile through its life: create, write, then either commit or destruction without one.
 * Tests of behaviour common to both stagings loop over them, while others cover what a named
 * temporary brings with it, such as the choice of a free name and its removal on a signal. Results
 * are judged from outside, by the directory's entries and by what the final path holds. Each test
 * works in temporary directories of its own, so it can expect an exact list of entries.
 */
#include "sys/output_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/file_faults.hpp"
#include "support/in_memory.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace walltint {
namespace {

// The span views the text without copying it, so the text must outlive the call that uses the
// span.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A file that cannot be read gives a text no test writes, so it shows up as a plain mismatch in
// the comparison.
std::string content(const std::string& path) {
    return readFile(path).value_or("<unreadable>");
}

using Staging = OutputFile::Staging;
constexpr Staging bothStagings[] = {Staging::unnamed, Staging::named};

std::string nameOf(Staging staging) {
    return staging == Staging::unnamed ? "unnamed" : "named";
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
    for (Staging staging : bothStagings) {
        SCOPED_TRACE(nameOf(staging));
        test::TempDir dir;
        auto file = OutputFile::create(dir / "pic", staging);
        ASSERT_TRUE(file.has_value()) << file.error().text;
        ASSERT_TRUE(file->write(bytesOf("first ")).has_value());
        ASSERT_TRUE(file->write(bytesOf("second")).has_value());

        // An unnamed file shows nowhere; a named one only under its hidden temporary name.
        auto pending = dir.entries();
        // This has to stop the test on a mismatch, because pending[0] below needs an entry to
        // exist.
        ASSERT_EQ(pending.size(), staging == Staging::unnamed ? 0u : 1u);
        if (staging == Staging::named) {
            EXPECT_TRUE(pending[0].starts_with(".pic.tmp-")) << pending[0];
        }

        ASSERT_TRUE(file->commit().has_value());
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
        EXPECT_EQ(content(dir / "pic"), "first second");
    }
}

TEST(OutputFile, UncommittedFileLeavesNothing) {
    for (Staging staging : bothStagings) {
        SCOPED_TRACE(nameOf(staging));
        test::TempDir dir;
        // The old file shows that an abandoned write neither removes nor changes what stood at the
        // final path.
        test::writeFile(dir / "pic", "old");
        {
            // The inner block ends the file's life without a commit, so its destructor has run
            // before the directory is examined.
            auto file = OutputFile::create(dir / "pic", staging);
            ASSERT_TRUE(file.has_value());
            ASSERT_TRUE(file->write(bytesOf("partial")).has_value());
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
        EXPECT_EQ(content(dir / "pic"), "old");
    }
}

// A run that drew the same picture at once may have put the file there in the meantime.
TEST(OutputFile, CommitReplacesAnExistingFile) {
    for (Staging staging : bothStagings) {
        SCOPED_TRACE(nameOf(staging));
        test::TempDir dir;
        auto file = OutputFile::create(dir / "pic", staging);
        ASSERT_TRUE(file.has_value());
        // Placed after create, so the target appears while the output is pending. It is longer
        // than the new content: overwriting it in place without truncation would leave a tail
        // behind "new".
        test::writeFile(dir / "pic", "a much longer old content");
        ASSERT_TRUE(file->write(bytesOf("new")).has_value());
        EXPECT_EQ(content(dir / "pic"), "a much longer old content");
        ASSERT_TRUE(file->commit().has_value());
        EXPECT_EQ(content(dir / "pic"), "new");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
    }
}

TEST(OutputFile, PermissionsAreReadWriteForAllLessTheMask) {
    for (Staging staging : bothStagings) {
        for (mode_t mask : {0022, 0077, 0}) {
            test::TempDir dir;
            // The mask is in force from before create until after commit, so it covers whichever
            // step settles the mode. Mask 0022 gives 0644, 0077 gives 0600 and 0 gives 0666; a
            // temporary kept at a private 0600 would fail the first and the last.
            test::UmaskScope scope(mask);
            auto file = OutputFile::create(dir / "pic", staging);
            ASSERT_TRUE(file.has_value());
            ASSERT_TRUE(file->commit().has_value());
            struct stat st;
            ASSERT_EQ(::stat((dir / "pic").c_str(), &st), 0);
            // Comparing under 07777 also requires the set-user-ID, set-group-ID and sticky bits to
            // be clear.
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << nameOf(staging) << std::oct << mask;
        }
    }
}

TEST(OutputFile, CreateFailsAsCreatingThePathWould) {
    test::TempDir dir;
    ::mkdir((dir / "sub").c_str(), 0777);
    test::writeFile(dir / "plain", "x");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "sub", "Is a directory"},
        {dir.path() + "/", "Is a directory"},
        {dir / "missing/pic", "No such file or directory"},
        {dir / "plain/pic", "Not a directory"},
        {dir / std::string(300, 'n'), "File name too long"},
    };
    for (Staging staging : bothStagings) {
        for (const Case& c : cases) {
            auto file = OutputFile::create(c.path, staging);
            ASSERT_FALSE(file.has_value()) << c.path;
            // The failure names the path the caller asked for, even where a temporary would have
            // been opened under another name.
            EXPECT_EQ(file.error().text, "open " + c.path + ": " + c.reason) << nameOf(staging);
        }
    }
    // None of the failed attempts may leave a temporary behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"plain", "sub"}));
}

TEST(OutputFile, LongNamesStillGetATemporary) {
    test::TempDir dir;
    // 250 characters fit the usual limit of 255 for a name, but the leading dot and ".tmp-" alone
    // bring it to 256. The temporary therefore cannot carry the whole name, while the committed
    // file must.
    std::string name(250, 'n');
    auto file = OutputFile::create(dir / name, Staging::named);
    ASSERT_TRUE(file.has_value()) << file.error().text;
    ASSERT_TRUE(file->commit().has_value());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(OutputFile, TemporaryNamesInUseAreSkipped) {
    test::TempDir dir;
    // Stays open and uncommitted to the end of the test, so its temporary is the directory's only
    // entry when the name is read.
    auto first = OutputFile::create(dir / "pic", Staging::named);
    ASSERT_TRUE(first.has_value());
    // The next candidates are the same name with the following numbers.
    std::string used = dir / dir.entries().at(0);
    // The last dash is the one before the number; the directory or the file name may hold others.
    std::size_t dash = used.rfind('-');
    unsigned n = std::stoul(used.substr(dash + 1));
    std::vector<std::string> taken;
    // If the first temporary ends in -7, the names ending in -8, -9 and -10 are taken here, and
    // the second create has to get past all three.
    for (unsigned k = n + 1; k <= n + 3; ++k) {
        taken.push_back(used.substr(0, dash + 1) + std::to_string(k));
        test::writeFile(taken.back(), "someone else's");
    }

    auto second = OutputFile::create(dir / "pic", Staging::named);
    ASSERT_TRUE(second.has_value()) << second.error().text;
    ASSERT_TRUE(second->write(bytesOf("mine")).has_value());
    ASSERT_TRUE(second->commit().has_value());
    EXPECT_EQ(content(dir / "pic"), "mine");
    // Names in use must be left alone, neither written to nor removed.
    for (const std::string& path : taken) EXPECT_EQ(content(path), "someone else's");
}

// Without unnamed files, a run asked to stop while it writes removes its temporary, and
// still ends by the signal.
TEST(OutputFile, StopSignalRemovesTheNamedTemporary) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        test::TempDir dir;
        // The signal has to end a process, so a child takes it and the test reads how that child
        // died.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto file = OutputFile::create(dir / "pic", Staging::named);
            // Status 2 means the temporary was never there, in which case an empty directory
            // afterwards would prove nothing.
            if (!file || !file->write(bytesOf("partial")) || dir.entries().size() != 1) _exit(2);
            ::raise(signal);
            // Reached only if the signal did not end the child. _exit runs no destructors, so
            // neither exit can tidy the directory and pass for the removal under test.
            _exit(3);
        }
        int status = test::waitFor(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
}

TEST(OutputFile, WriteFailureNamesTheFinalPath) {
    test::TempDir dir;
    auto file = OutputFile::create(dir / "pic");
    ASSERT_TRUE(file.has_value());
    std::string block(4096, 'x');
    // The limit is below the 4096 bytes of the block: the system accepts the first 1000 and
    // refuses to go on, so write has to report a failure that comes after partial progress.
    test::FileSizeLimit limit(1000);
    auto written = file->write(bytesOf(block));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, "write " + (dir / "pic") + ": File too large");
}

}  // namespace
}  // namespace walltint
