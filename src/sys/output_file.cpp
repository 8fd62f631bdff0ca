#include "sys/output_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sys/file.hpp"

namespace walltint {
namespace {

// DirectoryAndName splits a path at its last slash; the directory keeps the slash, or is
// empty for a name alone.
struct DirectoryAndName {
    std::string_view dir, name;
};

DirectoryAndName split(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return {path.substr(0, slash + 1), path.substr(slash + 1)};  // all or nothing
}

// finalPathError is the error that creating path would meet before any writing, or 0.
// The staging file's own creation cannot show a directory or an over-long name at path.
int finalPathError(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

// withoutUnnamedFiles tells whether an error of an O_TMPFILE open means that the file
// system, or the kernel, has no unnamed files.
bool withoutUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR;
}

// canLinkUnnamedFiles tells whether an unnamed file can be given a name: through its
// entry in /proc, which a system without /proc lacks.
bool canLinkUnnamedFiles() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// lockedWhileNamed locks the new file at fd, which shows a later process that it is in use.
// The name was free for a moment before the lock, in which another process may have found it
// unlocked and removed it: then the name is taken anew (EEXIST).
int lockedWhileNamed(int fd) {
    struct stat st;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) return errno;
    return st.st_nlink > 0 ? 0 : EEXIST;
}

std::string fdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path, Staging staging) {
    return create(path, path, staging);
}

Result<OutputFile> OutputFile::create(const std::string& path, const std::string& shownAs,
                                      Staging staging) {
    // A NUL byte would end the path early and name some other file.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(systemFailure("open", shownAs, EINVAL));
    auto [dir, name] = split(path);
    int error = name.empty() ? EISDIR : finalPathError(path);
    if (error != 0) return std::unexpected(systemFailure("open", shownAs, error));

    if (staging == Staging::unnamed && canLinkUnnamedFiles()) {
        std::string where = dir.empty() ? "." : std::string(dir);
        UniqueFd fd(::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        // Nobody else can reach the file before it is named, so the lock cannot wait.
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX) == 0)
            return OutputFile(std::move(fd), path, shownAs, std::nullopt);
        if (fd.get() >= 0 || !withoutUnnamedFiles(errno))
            return std::unexpected(systemFailure("open", shownAs, errno));
    }

    UniqueFd fd;
    auto temporary = TemporaryPath::make(dir, name, [&fd](const char* candidate) {
        fd.reset(::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return fd.get() >= 0 ? lockedWhileNamed(fd.get()) : errno;
    });
    if (!temporary) return std::unexpected(systemFailure("open", shownAs, temporary.error()));
    return OutputFile(std::move(fd), path, shownAs, std::move(*temporary));
}

Result<void> OutputFile::write(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (int error = writeAll(fd_.get(), text); error != 0)
        return std::unexpected(systemFailure("write", shownAs_, error));
    return {};
}

Result<void> OutputFile::commit() {
    // Without the flush a crash soon after the link or rename could leave the name on an
    // empty or partial file.
    if (::fsync(fd_.get()) != 0) return std::unexpected(systemFailure("fsync", shownAs_, errno));
    return temporary_ ? renameIntoPlace() : linkIntoPlace();
}

// linkIntoPlace names the unnamed file. A link never replaces a file, so when the path is
// taken (a run that drew the same picture at once was first) the file is linked under a
// named temporary, which then replaces the path by a rename.
Result<void> OutputFile::linkIntoPlace() {
    const std::string self = fdPath(fd_.get());
    auto link = [&self](const char* target) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
    };
    int error = link(path_.c_str());
    if (error == EEXIST) {
        auto [dir, name] = split(path_);
        auto temporary = TemporaryPath::make(dir, name, link);
        if (!temporary) return std::unexpected(systemFailure("link", shownAs_, temporary.error()));
        temporary_.emplace(std::move(*temporary));
        return renameIntoPlace();
    }
    fd_.reset();
    if (error != 0) return std::unexpected(systemFailure("link", shownAs_, error));
    return {};
}

Result<void> OutputFile::renameIntoPlace() {
    fd_.reset();
    if (::rename(temporary_->path().c_str(), path_.c_str()) != 0)
        return std::unexpected(systemFailure("rename", shownAs_, errno));
    temporary_->release();
    return {};
}

}  // namespace walltint
