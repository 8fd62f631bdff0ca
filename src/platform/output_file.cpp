#include "platform/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/file.hpp"

namespace walltint {
namespace {

// Keeps a temporary's name within the file system's name length however long the final
// name is; a final name that is itself too long is refused before.
constexpr std::size_t temporaryNameKept = 200;

std::atomic<unsigned> temporaryCount;

// temporaryPath names the n-th candidate temporary for path: ".NAME.tmp-PID-N" beside it.
std::string temporaryPath(std::string_view dir, std::string_view name, unsigned n) {
    std::string path(dir);
    path += '.';
    path += name.substr(0, temporaryNameKept);
    path += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    return path;
}

// finalPathError is the error that creating path would meet before any writing, or 0.
// The temporary's own creation cannot show a directory or an over-long name at path.
int finalPathError(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path) {
    if (auto whole = systemPath("open", path); !whole) return std::unexpected(whole.error());
    std::size_t slash = path.rfind('/');
    std::string_view dir = std::string_view(path).substr(0, slash + 1);  // all or nothing
    std::string_view name = std::string_view(path).substr(slash + 1);
    int error = name.empty() ? EISDIR : finalPathError(path);
    if (error != 0) return std::unexpected(systemFailure("open", path, error));

    for (;;) {
        std::string temporary = temporaryPath(dir, name, temporaryCount++);
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return OutputFile(fd, path, std::move(temporary));
        if (errno != EEXIST && errno != EINTR)
            return std::unexpected(systemFailure("open", path, errno));
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, {})) {}

OutputFile::~OutputFile() {
    closeFile();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::closeFile() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));  // the data is flushed, or abandoned
}

Result<void> OutputFile::write(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (int error = writeAll(fd_, text); error != 0)
        return std::unexpected(systemFailure("write", path_, error));
    return {};
}

Result<void> OutputFile::commit() {
    // Without the flush a crash soon after the rename could leave the name on an empty or
    // partial file.
    if (::fsync(fd_) != 0) return std::unexpected(systemFailure("fsync", path_, errno));
    closeFile();
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        return std::unexpected(systemFailure("rename", path_, errno));
    temporary_.clear();
    return {};
}

}  // namespace walltint
