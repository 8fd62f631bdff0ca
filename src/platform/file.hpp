#pragma once

#include <span>
#include <string>

#include "platform/failure.hpp"

namespace walltint {

// systemFailure words a failed system call the way every fatal line shows it:
// "OPERATION PATH: reason", the reason taken from errno.
Failure systemFailure(std::string_view operation, std::string_view path, int error);

// systemPath gives path as the system takes it, or the system's failure for a path it
// cannot take whole: a NUL byte would end it early and name some other file.
Result<const char*> systemPath(std::string_view operation, const std::string& path);

// writeAll writes the whole of bytes to fd, going on after short and interrupted writes.
// It gives 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// InputFile is a file opened for reading; it closes itself.
class InputFile {
public:
    static Result<InputFile> open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // read fills buffer from the current position, fewer bytes only at the end of the file,
    // and gives how many it read.
    Result<std::size_t> read(std::span<unsigned char> buffer);

    // append reads count bytes from the current position onto the end of content, fewer only
    // at the end of the file, and gives how many it added.
    Result<std::size_t> append(std::string& content, std::size_t count);

    // appendAll reads from the current position to the end of the file onto content.
    Result<void> appendAll(std::string& content);

private:
    InputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// readFile reads a whole file into memory.
Result<std::string> readFile(const std::string& path);

}  // namespace walltint
