#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace walltint::test {

// directoryEntries lists the names in the directory at path, sorted, hidden ones included.
inline std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// TempDir is a fresh directory that is removed with everything in it at the end of a test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "walltint-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // write creates the file name in the directory holding content, and gives its path.
    std::string write(std::string_view name, std::string_view content) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // entries lists the names in the directory, sorted, hidden ones included.
    std::vector<std::string> entries() const { return directoryEntries(path_); }

private:
    std::string path_;
};

// CurrentDirectory makes path the current directory while it lives.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// InTempDir runs each test of a fixture inside a fresh directory of its own.
class InTempDir : public ::testing::Test {
protected:
    TempDir dir;

private:
    CurrentDirectory here_{dir.path()};
};

// writeFile creates or replaces the file at path with content and the given mode bits.
inline void writeFile(const std::string& path, std::string_view content, mode_t mode = 0644) {
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
        ASSERT_TRUE(file.good()) << "cannot write " << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

}  // namespace walltint::test
