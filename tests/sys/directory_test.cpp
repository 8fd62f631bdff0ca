/*
 * Lists real directories made fresh for each test and compares the names, their order, their kind
 * and the text of a failure with fixed expectations.
 */
#include "sys/directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace walltint {
namespace {

using test::TempDir;
using test::writeFile;

// By byte value B (0x42) comes before a (0x61) and b (0x62), so the capital sorts first whatever
// the locale.
TEST(ListDirectory, GivesEveryEntryInByteOrderWithItsKind) {
    TempDir dir;
    writeFile(dir / "b.jpg", "");
    writeFile(dir / "B.png", "");
    writeFile(dir / "\xc3\xa9t\xc3\xa9.png", "");  // bytes above ASCII sort last
    ASSERT_EQ(::mkdir((dir / "album.jpg").c_str(), 0755), 0);
    // The link points at the test directory itself, so following it would give true where false is
    // expected.
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "link").c_str()), 0);

    auto entries = listDirectory(dir.path());
    ASSERT_TRUE(entries) << entries.error().text;
    std::vector<std::pair<std::string, bool>> seen;
    for (const DirectoryEntry& entry : *entries) seen.emplace_back(entry.name, entry.isDirectory);
    std::vector<std::pair<std::string, bool>> expected{
        {"B.png", false},
        {"album.jpg", true},
        {"b.jpg", false},
        {"link", false},  // a link to a directory is judged by itself
        {"\xc3\xa9t\xc3\xa9.png", false},
    };
    EXPECT_EQ(seen, expected);
}

TEST(ListDirectory, EmptyDirectoryHasNoEntries) {
    TempDir dir;
    auto entries = listDirectory(dir.path());
    // An entry for . or .. would make this list non-empty.
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty());
}

TEST(ListDirectory, FailureNamesOperationPathAndReason) {
    TempDir dir;
    writeFile(dir / "file", "");
    // Both paths fail at the open step, one because nothing is there, the other because a regular
    // file is.
    struct Case {
        std::string path, text;
    } cases[] = {
        {dir / "chsck", "open " + (dir / "chsck") + ": No such file or directory"},
        {dir / "file", "open " + (dir / "file") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        auto entries = listDirectory(c.path);
        ASSERT_FALSE(entries) << c.path;
        EXPECT_EQ(entries.error().text, c.text);
    }
}

}  // namespace
}  // namespace walltint
