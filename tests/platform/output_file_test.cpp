/*
 * Exercises a file writer whose result shows up under its final name only on commit. Creating it
 * puts a temporary in the target's directory, writes add to that temporary, and commit leaves the
 * whole content at the target; destroying the object without a commit removes the temporary.
 * Several tests compare the directory's full listing, so that a leftover temporary fails them too.
 */
#include "platform/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.hpp"
#include "support/file_faults.hpp"
#include "support/temp_dir.hpp"

namespace walltint {
namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A failed read turns into a marker text, so a missing file shows up as an ordinary mismatch in
// the comparison.
std::string content(const std::string& path) {
    return readFile(path).value_or("<unreadable>");
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
    test::TempDir dir;
    auto file = OutputFile::create(dir / "pic");
    ASSERT_TRUE(file.has_value()) << file.error().text;
    ASSERT_TRUE(file->write(bytesOf("first ")).has_value());
    ASSERT_TRUE(file->write(bytesOf("second")).has_value());

    auto pending = dir.entries();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(pending[0].starts_with(".pic.tmp-")) << pending[0];

    ASSERT_TRUE(file->commit().has_value());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
    EXPECT_EQ(content(dir / "pic"), "first second");
}

TEST(OutputFile, UncommittedFileLeavesNothing) {
    test::TempDir dir;
    test::writeFile(dir / "pic", "old");
    {
        // The inner block ends the object's life before the checks, so its destructor has to do
        // the cleaning up.
        auto file = OutputFile::create(dir / "pic");
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write(bytesOf("partial")).has_value());
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pic"});
    EXPECT_EQ(content(dir / "pic"), "old");
}

TEST(OutputFile, CommitReplacesAnExistingFile) {
    test::TempDir dir;
    // The old content is longer than the new, so overwriting in place without truncating would
    // leave a tail behind.
    test::writeFile(dir / "pic", "a much longer old content");
    auto file = OutputFile::create(dir / "pic");
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write(bytesOf("new")).has_value());
    EXPECT_EQ(content(dir / "pic"), "a much longer old content");
    ASSERT_TRUE(file->commit().has_value());
    EXPECT_EQ(content(dir / "pic"), "new");
}

// The masks 0022, 0077 and 0 must give 0644, 0600 and 0666. A temporary created private to its
// owner and never widened would pass only the second.
TEST(OutputFile, PermissionsAreReadWriteForAllLessTheMask) {
    for (mode_t mask : {0022, 0077, 0}) {
        test::TempDir dir;
        test::UmaskScope scope(mask);
        auto file = OutputFile::create(dir / "pic");
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->commit().has_value());
        struct stat st;
        ASSERT_EQ(::stat((dir / "pic").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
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
    // Each of these must fail already in create, with the path as the caller gave it and not the
    // temporary's name. The 300-byte name exceeds the 255 bytes common file systems allow.
    const Case cases[] = {
        {dir / "sub", "Is a directory"},
        {dir.path() + "/", "Is a directory"},
        {dir / "missing/pic", "No such file or directory"},
        {dir / "plain/pic", "Not a directory"},
        {dir / std::string(300, 'n'), "File name too long"},
    };
    for (const Case& c : cases) {
        auto file = OutputFile::create(c.path);
        ASSERT_FALSE(file.has_value()) << c.path;
        EXPECT_EQ(file.error().text, "open " + c.path + ": " + c.reason);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"plain", "sub"}));
}

TEST(OutputFile, LongNamesStillGetATemporary) {
    test::TempDir dir;
    // The name itself is valid, but a dot before it and ".tmp-" with a number after it would make
    // at least 257 bytes, past the usual limit of 255. The temporary's name has to be shortened
    // while the final one stays whole.
    std::string name(250, 'n');
    auto file = OutputFile::create(dir / name);
    ASSERT_TRUE(file.has_value()) << file.error().text;
    ASSERT_TRUE(file->commit().has_value());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(OutputFile, TemporaryNamesInUseAreSkipped) {
    test::TempDir dir;
    // Kept alive and uncommitted, so its temporary stays in the directory and reveals the number n
    // the next names count on from.
    auto first = OutputFile::create(dir / "pic");
    ASSERT_TRUE(first.has_value());
    // The next candidates are the same name with the following numbers.
    std::string used = dir / dir.entries().at(0);
    std::size_t dash = used.rfind('-');
    unsigned n = std::stoul(used.substr(dash + 1));
    std::vector<std::string> taken;
    // With n + 1 to n + 3 taken, the second create has to go on past three collisions, and the
    // files standing there must keep their content.
    for (unsigned k = n + 1; k <= n + 3; ++k) {
        taken.push_back(used.substr(0, dash + 1) + std::to_string(k));
        test::writeFile(taken.back(), "someone else's");
    }

    auto second = OutputFile::create(dir / "pic");
    ASSERT_TRUE(second.has_value()) << second.error().text;
    ASSERT_TRUE(second->write(bytesOf("mine")).has_value());
    ASSERT_TRUE(second->commit().has_value());
    EXPECT_EQ(content(dir / "pic"), "mine");
    for (const std::string& path : taken) EXPECT_EQ(content(path), "someone else's");
}

TEST(OutputFile, WriteFailureNamesTheFinalPath) {
    test::TempDir dir;
    auto file = OutputFile::create(dir / "pic");
    ASSERT_TRUE(file.has_value());
    std::string block(4096, 'x');
    // Set only after create, so that the write is what fails. A write crossing a size limit can
    // first be cut short and report the error only on the next call; the short count must not pass
    // for success.
    test::FileSizeLimit limit(1000);
    auto written = file->write(bytesOf(block));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, "write " + (dir / "pic") + ": File too large");
}

}  // namespace
}  // namespace walltint
