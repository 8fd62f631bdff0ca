#pragma once

#include <string>
#include <string_view>

#include "sys/failure.hpp"

namespace walltint {

// RandomFile is the picture drawn from the collection.
struct RandomFile {
    std::string path;      // the collection directory, "/" and the name
    std::string filename;  // the entry's name alone
};

// isPictureName tells whether name ends in jpg, jpeg, png, bmp or webp, case-sensitively,
// after at least one character that is not a line feed.
bool isPictureName(std::string_view name);

// getRandomFile draws, uniformly, one entry of dir that is no directory and whose name
// matches the picture-name pattern.
Result<RandomFile> getRandomFile(const std::string& dir);

// withoutExtension strips the last "." and what follows it: the cache name of a source.
std::string withoutExtension(std::string_view filename);

// cacheDirectory is the cache, relative to the working directory.
inline constexpr std::string_view cacheDirectory = "images";

// CachePath names a cache file twice: in full, as the log shows it and the daemon is sent it,
// and from the working directory, which is how the file is made: the system takes that way
// also where the working directory's own name is too long for it.
struct CachePath {
    std::string full;      // the working directory, "/" and relative
    std::string relative;  // the cache directory, "/" and the cache name
};

// cachePath is the path of the cache file for the cache name filenameNoExt, wd being the
// working directory.
CachePath cachePath(const std::string& wd, std::string_view filenameNoExt);

// fileExists looks only in the cache: it tells whether an entry of any kind there is named
// filename.
Result<bool> fileExists(std::string_view filename);

}  // namespace walltint
