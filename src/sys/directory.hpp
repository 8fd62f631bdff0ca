#pragma once

#include <string>
#include <vector>

#include "sys/failure.hpp"

namespace walltint {

// DirectoryEntry is one name of a directory listing.
struct DirectoryEntry {
    std::string name;
    bool isDirectory;  // judged from the entry itself: a symbolic link never is one
};

// listDirectory gives every entry of path except "." and "..", sorted by the bytes of
// their names.
Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path);

}  // namespace walltint
