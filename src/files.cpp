#include "files.hpp"

#include <array>
#include <random>
#include <vector>

#include "sys/directory.hpp"

namespace walltint {
namespace {

// randomEngine is the process's one pseudo-random source, seeded afresh on every run.
std::mt19937_64& randomEngine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

}  // namespace

bool isPictureName(std::string_view name) {
    // Each alternative of ".jpg$|.jpeg$|.png$|.bmp$|.webp$" is one character other than a
    // line feed, then the letters, then the very end of the name.
    static constexpr std::array<std::string_view, 5> letters{"jpg", "jpeg", "png", "bmp", "webp"};
    for (std::string_view group : letters) {
        if (name.size() > group.size() && name.ends_with(group) &&
            name[name.size() - group.size() - 1] != '\n')
            return true;
    }
    return false;
}

Result<RandomFile> getRandomFile(const std::string& dir) {
    auto entries = listDirectory(dir);
    if (!entries) return std::unexpected(entries.error());

    // Drawing among the qualifying entries alone gives each of them the same chance as
    // drawing among all entries until one qualifies, and it ends when none does.
    std::vector<std::string> pictures;
    for (DirectoryEntry& entry : *entries) {
        if (!entry.isDirectory && isPictureName(entry.name))
            pictures.push_back(std::move(entry.name));
    }
    if (pictures.empty()) return fail("no picture to choose in " + dir);

    std::uniform_int_distribution<std::size_t> randomIndex(0, pictures.size() - 1);
    std::string& filename = pictures[randomIndex(randomEngine())];
    return RandomFile{dir + "/" + filename, std::move(filename)};
}

std::string withoutExtension(std::string_view filename) {
    std::size_t stop = filename.find_last_of("./");
    if (stop == std::string_view::npos || filename[stop] == '/') return std::string(filename);
    return std::string(filename.substr(0, stop));
}

CachePath cachePath(const std::string& wd, std::string_view filenameNoExt) {
    std::string relative = std::string(cacheDirectory) + "/" + std::string(filenameNoExt);
    return {wd + "/" + relative, std::move(relative)};
}

Result<bool> fileExists(std::string_view filename) {
    auto entries = listDirectory(std::string(cacheDirectory));
    if (!entries) return std::unexpected(entries.error());
    for (const DirectoryEntry& entry : *entries) {
        if (entry.name == filename) return true;
    }
    return false;
}

}  // namespace walltint
