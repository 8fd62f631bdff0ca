/*
 * Reads files and writes to descriptors through POSIX calls, turning errno into a Failure or a
 * returned code. A path is checked by systemPath before it is opened, and the InputFile that
 * results owns the descriptor and remembers the path for its messages. Its read holds the loop
 * over the system call: append makes room in a string for it, appendAll repeats append until a
 * piece comes back short, and readFile joins opening with appendAll.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace walltint {

Failure systemFailure(std::string_view operation, std::string_view path, int error) {
    std::string text(operation);
    text += ' ';
    text += path;
    text += ": ";
    text += std::strerror(error);
    return Failure{std::move(text)};
}

// The pointer given is path's own, so it holds only while path lives unchanged.
Result<const char*> systemPath(std::string_view operation, const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return std::unexpected(systemFailure(operation, path, EINVAL));
    return path.c_str();
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // An interrupted write has written nothing, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

Result<InputFile> InputFile::open(const std::string& path) {
    auto systemName = systemPath("open", path);
    if (!systemName) return std::unexpected(systemName.error());
    int fd = ::open(*systemName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(systemFailure("open", path, errno));
    return InputFile(fd, path);
}

// The moved-from file keeps -1, which the destructor skips, so the descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> InputFile::read(std::span<unsigned char> buffer) {
    std::size_t used = 0;
    while (used < buffer.size()) {
        ssize_t n = ::read(fd_, buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(systemFailure("read", path_, errno));
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    return used;
}

Result<std::size_t> InputFile::append(std::string& content, std::size_t count) {
    const std::size_t start = content.size();
    content.resize(start + count);
    auto added = read({reinterpret_cast<unsigned char*>(content.data()) + start, count});
    // A failure counts as 0 bytes added, which gives content back its former length.
    content.resize(start + added.value_or(0));
    return added;
}

Result<void> InputFile::appendAll(std::string& content) {
    // Each piece as large as all before it, so the content grows in doublings.
    for (std::size_t piece = 65536;; piece = std::max(piece, content.size())) {
        auto added = append(content, piece);
        if (!added) return std::unexpected(added.error());
        // Into an empty string, a file of 100000 bytes gives 65536 and then 34464, less than the
        // piece asked for, so the end is reached.
        if (*added < piece) return {};
    }
}

Result<std::string> readFile(const std::string& path) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    std::string content;
    if (auto read = file->appendAll(content); !read) return std::unexpected(read.error());
    return content;
}

}  // namespace walltint
