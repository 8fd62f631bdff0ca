#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sys/failure.hpp"
#include "sys/temporary_path.hpp"
#include "sys/unique_fd.hpp"

namespace walltint {

// OutputFile is a new file that appears at its path only once it is complete, so the path
// shows what it held before or the whole new file, never a part of it. The content is
// written to an unnamed file in the same directory and linked into place by commit; a file
// that is not committed vanishes with its descriptor, also when the process is killed.
// Where the directory cannot hold unnamed files, the content is written under a hidden
// temporary name instead and renamed into place; that temporary is removed when the file is
// destroyed uncommitted and when SIGTERM, SIGINT or SIGHUP ends the process, and by a later
// process once this one is gone (removeStaleTemporaries): the file is locked while it is
// written, which shows that it is in use. The file gets the permission bits rw-rw-rw- less
// the file-creation mask.
class OutputFile {
public:
    // Staging is where the content waits for the commit.
    enum class Staging {
        unnamed,  // an unnamed file where the directory allows it, else a named temporary
        named,    // always a named temporary ".NAME.tmp-PID-N", as without unnamed files
    };

    // create fails the way creating path itself would: "open PATH: reason".
    static Result<OutputFile> create(const std::string& path, Staging staging = Staging::unnamed);

    // create makes the file at path, which may be relative, and names it shownAs in its
    // failures: a path in full that may be too long for the system to take whole.
    static Result<OutputFile> create(const std::string& path, const std::string& shownAs,
                                     Staging staging = Staging::unnamed);

    // write appends all of bytes; it fails with "write PATH: reason".
    Result<void> write(std::span<const uint8_t> bytes);

    // commit puts the file on the disk and gives it its path, replacing what was there.
    Result<void> commit();

private:
    OutputFile(UniqueFd fd, std::string path, std::string shownAs,
               std::optional<TemporaryPath> temporary)
        : fd_(std::move(fd)),
          path_(std::move(path)),
          shownAs_(std::move(shownAs)),
          temporary_(std::move(temporary)) {}
    Result<void> linkIntoPlace();
    Result<void> renameIntoPlace();

    UniqueFd fd_;
    std::string path_;
    std::string shownAs_;                     // the path in failures
    std::optional<TemporaryPath> temporary_;  // the named temporary, if any, until committed
};

}  // namespace walltint
