#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/failure.hpp"
#include "sys/unique_fd.hpp"

namespace walltint {

// systemFailure words a failed system call the way every fatal line shows it:
// "OPERATION PATH: reason", the reason taken from errno.
Failure systemFailure(std::string_view operation, std::string_view path, int error);

// systemFailure words a failed system call that names no path: "OPERATION: reason".
Failure systemFailure(std::string_view operation, int error);

// systemPath gives path as the system takes it, or the system's failure for a path it
// cannot take whole: a NUL byte would end it early and name some other file.
Result<const char*> systemPath(std::string_view operation, const std::string& path);

// writeAll writes the whole of bytes to fd, going on after short and interrupted writes.
// It gives 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// writeAll writes the pieces one after another as writeAll does, in one write where the
// system takes them whole, and without joining them in memory first.
int writeAll(int fd, std::span<const std::string_view> pieces);

// InputFile is a file opened for reading; it closes itself. Opening never waits, and only
// regular files are read: reading anything else but a directory fails with "read PATH:
// Invalid argument", a directory with "Is a directory".
class InputFile {
public:
    static Result<InputFile> open(const std::string& path);

    // read fills buffer from the current position, fewer bytes only at the end of the file,
    // and gives how many it read.
    Result<std::size_t> read(std::span<unsigned char> buffer);

    // append reads count bytes from the current position onto the end of content, fewer only
    // at the end of the file, and gives how many it added.
    Result<std::size_t> append(std::string& content, std::size_t count);

private:
    InputFile(UniqueFd fd, std::string path, int readError)
        : fd_(std::move(fd)), path_(std::move(path)), readError_(readError) {}
    UniqueFd fd_;
    std::string path_;
    int readError_;  // the errno every read fails with, or 0
};

// FilePieces reads a file from its start a piece at a time, for a reader that goes through
// it once and so never needs more of it in memory than one piece. The first failure, to
// open the file or to read it, ends the pieces and is kept.
class FilePieces {
public:
    static constexpr std::size_t pieceSize = 65536;

    explicit FilePieces(const std::string& path);

    // next gives the next piece, valid until the next call; an empty one at the end.
    std::string_view next();

    // status is the failure that ended the pieces early, if one did.
    Result<void> status() const;

private:
    std::optional<InputFile> file_;  // until the end or a failure
    std::string piece_;
    std::optional<Failure> failure_;
};

}  // namespace walltint
