#include "sys/file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/in_memory.hpp"
#include "support/temp_dir.hpp"
#include "sys/directory.hpp"
#include "sys/output_file.hpp"

namespace walltint {
namespace {

using test::TempDir;
using test::writeFile;

// failureOf is the text of a result's failure, or a note that there was none.
template <class T>
std::string failureOf(const Result<T>& result) {
    return result ? "no failure" : result.error().text;
}

// A NUL byte would cut a path short at the system call; what precedes it here names a real
// file or directory, which must not be read, listed or written in its place.
TEST(SystemPath, PathWithNulByteNamesNoFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    writeFile(dir / "sub/a.jpg", "picture");
    const std::string nul(1, '\0');

    struct Case {
        std::string path;
        std::function<std::string(const std::string&)> attempt;
    } cases[] = {
        {dir / "sub" + nul + "/elsewhere/chsck",
         [](const std::string& path) { return failureOf(listDirectory(path)); }},
        {dir / "sub/a.jpg" + nul + ".png",
         [](const std::string& path) { return failureOf(InputFile::open(path)); }},
        {dir / "sub/new" + nul + "/pic",
         [](const std::string& path) { return failureOf(OutputFile::create(path)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.attempt(c.path), "open " + c.path + ": Invalid argument");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "sub"))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"a.jpg"});
}

// The pieces put together are the file, each no longer than a piece may be; a file that
// cannot be opened or read gives none, and its failure.
TEST(FilePieces, GivesTheFileInOrderOrItsFailure) {
    TempDir dir;
    std::string content;
    for (int i = 0; content.size() < 2 * FilePieces::pieceSize + 7; ++i)
        content += std::to_string(i);
    writeFile(dir / "long", content);
    writeFile(dir / "empty", "");
    ASSERT_EQ(::mkdir((dir / "directory").c_str(), 0755), 0);

    struct Case {
        std::string name, content, failure;
    } cases[] = {
        {"long", content, "no failure"},
        {"empty", "", "no failure"},
        {"missing", "", "open " + dir / "missing" + ": No such file or directory"},
        {"directory", "", "read " + dir / "directory" + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePieces pieces(dir / c.name);
        std::string joined;
        for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
            EXPECT_LE(piece.size(), FilePieces::pieceSize);
            joined += piece;
        }
        EXPECT_EQ(joined, c.content);
        EXPECT_EQ(pieces.next(), "");
        EXPECT_EQ(failureOf(pieces.status()), c.failure);
    }
}

// Opening never waits for a writer, and only regular files are read: a FIFO, a terminal or
// a device could block or never end. Regular files and links to them read as ever.
TEST(InputFile, ReadsRegularFilesAlone) {
    TempDir dir;
    writeFile(dir / "plain", "content");
    ASSERT_EQ(::symlink("plain", (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (dir / "fifo-link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    struct Case {
        std::string path, outcome;
    } cases[] = {
        {dir / "plain", "content"},
        {dir / "link", "content"},
        {dir / "fifo", "read " + dir / "fifo" + ": Invalid argument"},
        {dir / "fifo-link", "read " + dir / "fifo-link" + ": Invalid argument"},
        {"/dev/zero", "read /dev/zero: Invalid argument"},
        {dir / "sub", "read " + dir / "sub" + ": Is a directory"},
    };
    for (const Case& c : cases) {
        auto content = readFile(c.path);
        EXPECT_EQ(content ? *content : content.error().text, c.outcome);
    }
}

}  // namespace
}  // namespace walltint
