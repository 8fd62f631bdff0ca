/*
 * Checks which names count as pictures, how a picture's name is cut to its cache name, how a
 * random picture is drawn and how a cached one is looked up. The name rules run from plain tables.
 * getRandomFile is given its directory, so a TempDir is enough, while fileExists looks in images
 * under the working directory and needs a fixture that changes into an empty one.
 */
#include "files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "support/temp_dir.hpp"

namespace walltint {
namespace {

using test::TempDir;
using test::writeFile;

// The letters need one character before them, but it need not be a dot: "sunset_jpg" matches and a
// bare "png" does not. That character may be a carriage return but not a newline, and nothing may
// follow the letters.
TEST(IsPictureName, EndsInLetterGroupAfterAnyCharacter) {
    struct Case {
        std::string name;
        bool matches;
    } cases[] = {
        {"sunset.jpg", true},  {"a.webp", true},      {"b.bmp", true},
        {"x.jpeg", true},      {"sunset_jpg", true},  {"sunsetjpeg", true},
        {".png", true},        {"\rpng", true},       {"a\npng", false},
        {"png", false},        {"jpeg", false},       {"\npng", false},
        {"sunset.JPG", false}, {"sunset.Png", false}, {"sunset.jpg.bak", false},
        {"sunset.gif", false}, {"notes.txt", false},  {"sunset.jpg\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPictureName(c.name), c.matches) << c.name;
}

// Only a dot in the last path element counts, so "a.b/c" stays whole, and a name that is all
// extension becomes empty.
TEST(WithoutExtension, DropsFromTheLastDot) {
    struct Case {
        std::string name, cacheName;
    } cases[] = {
        {"sunset.jpg", "sunset"},
        {"archive.tar.png", "archive.tar"},
        {"sunsetjpeg", "sunsetjpeg"},
        {".png", ""},
        {"photo_png", "photo_png"},
        {"a.b/c", "a.b/c"},
        {"a/b.c", "a/b"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutExtension(c.name), c.cacheName) << c.name;
}

TEST(GetRandomFile, DrawsOnlyQualifyingEntries) {
    TempDir dir;
    writeFile(dir / "holiday.JPG", "");
    writeFile(dir / "notes.txt", "");
    writeFile(dir / "photo_png", "");
    writeFile(dir / "sunset.jpg", "");
    // A directory with a picture's name must not be drawn.
    ASSERT_EQ(::mkdir((dir / "album.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sunset.jpg", (dir / "link.png").c_str()), 0);  // a link counts

    // With an even draw from three entries, the chance that a given one is missed 200 times is
    // (2/3)^200, about 6e-36, so the full set can be expected.
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
        auto file = getRandomFile(dir.path());
        ASSERT_TRUE(file) << file.error().text;
        EXPECT_EQ(file->path, dir.path() + "/" + file->filename);
        drawn.insert(file->filename);
    }
    EXPECT_EQ(drawn, (std::set<std::string>{"link.png", "photo_png", "sunset.jpg"}));
}

TEST(GetRandomFile, FailsWithoutQualifyingEntry) {
    TempDir dir;
    auto empty = getRandomFile(dir.path());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "no picture to choose in " + dir.path());

    writeFile(dir / "notes.txt", "");
    ASSERT_EQ(::mkdir((dir / "album.jpg").c_str(), 0755), 0);
    auto none = getRandomFile(dir.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "no picture to choose in " + dir.path());

    auto missing = getRandomFile(dir / "chsck");
    ASSERT_FALSE(missing);
    // The slash binds tighter than the plus, so the path is joined before the text is put around
    // it.
    EXPECT_EQ(missing.error().text, "open " + dir / "chsck" + ": No such file or directory");
}

using InWorkDir = test::InTempDir;

// "" and "." would exist as paths below images; they are false here because the name is compared
// with the directory's entries.
TEST_F(InWorkDir, FileExistsComparesExactNamesOfAnyKind) {
    ASSERT_EQ(::mkdir("images", 0755), 0);
    writeFile("images/sunset", "");
    ASSERT_EQ(::mkdir("images/album", 0755), 0);
    struct Case {
        std::string name;
        bool exists;
    } cases[] = {
        {"sunset", true},   {"album", true}, {"Sunset", false}, {"sunse", false},
        {"sunset ", false}, {"", false},     {".", false},
    };
    for (const Case& c : cases) EXPECT_EQ(fileExists(c.name), c.exists) << c.name;
}

// A missing images directory is a failure, not the answer false.
TEST_F(InWorkDir, FileExistsFailsWithoutCacheDirectory) {
    auto exists = fileExists("sunset");
    ASSERT_FALSE(exists);
    EXPECT_EQ(exists.error().text, "open images: No such file or directory");
}

}  // namespace
}  // namespace walltint
