#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/failure.hpp"

namespace walltint {

// OutputFile is a new file that appears at its path only once it is complete. It is
// written under a temporary name in the same directory and renamed into place by commit,
// so the path shows what it held before or the whole new file, never a part of it. A file
// that is not committed removes its temporary when it is destroyed. The file gets the
// permission bits rw-rw-rw- less the file-creation mask.
class OutputFile {
public:
    // create fails the way creating path itself would: "open PATH: reason".
    static Result<OutputFile> create(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    // write appends all of bytes; it fails with "write PATH: reason".
    Result<void> write(std::span<const uint8_t> bytes);

    // commit puts the file on the disk and renames it to its path.
    Result<void> commit();

private:
    OutputFile(int fd, std::string path, std::string temporary)
        : fd_(fd), path_(std::move(path)), temporary_(std::move(temporary)) {}
    void closeFile();

    int fd_;
    std::string path_;
    std::string temporary_;  // empty once committed
};

}  // namespace walltint
