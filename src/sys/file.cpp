#include "sys/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace walltint {
namespace {

// readError is the errno that reading a file of the given kind fails with before any read,
// or 0. Only regular files are read: a FIFO, a terminal or a device could block or never
// end; a directory fails by itself.
int readError(mode_t mode) {
    return S_ISREG(mode) || S_ISDIR(mode) ? 0 : EINVAL;
}

}  // namespace

// The text is made in one piece of memory: a path may be as long as a file.
Failure systemFailure(std::string_view operation, std::string_view path, int error) {
    std::string_view reason = std::strerror(error);
    std::string text;
    text.reserve(operation.size() + 1 + path.size() + 2 + reason.size());
    text.append(operation).append(" ").append(path).append(": ").append(reason);
    return Failure{std::move(text)};
}

Failure systemFailure(std::string_view operation, int error) {
    std::string text(operation);
    text += ": ";
    text += std::strerror(error);
    return Failure{std::move(text)};
}

Result<const char*> systemPath(std::string_view operation, const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return std::unexpected(systemFailure(operation, path, EINVAL));
    return path.c_str();
}

int writeAll(int fd, std::string_view bytes) {
    return writeAll(fd, std::span(&bytes, 1));
}

int writeAll(int fd, std::span<const std::string_view> pieces) {
    // The first byte not written yet is at offset in pieces[next]. The pieces go out a batch
    // at a time, so that writing allocates nothing, also when memory has run out.
    std::size_t next = 0, offset = 0;
    while (next < pieces.size()) {
        std::array<iovec, 16> batch;
        int count = 0;
        for (std::size_t i = next; i < pieces.size() && count < static_cast<int>(batch.size());
             ++i) {
            std::size_t skip = i == next ? offset : 0;
            if (pieces[i].size() == skip) continue;
            batch[count++] = {const_cast<char*>(pieces[i].data() + skip), pieces[i].size() - skip};
        }
        if (count == 0) break;
        ssize_t n = ::writev(fd, batch.data(), count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (auto done = static_cast<std::size_t>(n); next < pieces.size();) {
            std::size_t rest = pieces[next].size() - offset;
            if (done < rest) {
                offset += done;
                break;
            }
            done -= rest;
            ++next;
            offset = 0;
        }
    }
    return 0;
}

Result<InputFile> InputFile::open(const std::string& path) {
    auto systemName = systemPath("open", path);
    if (!systemName) return std::unexpected(systemName.error());
    // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe forever. The flag is
    // cleared at once, so that reads wait for data as usual.
    UniqueFd fd(::open(*systemName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(systemFailure("open", path, errno));
    int flags = ::fcntl(fd.get(), F_GETFL);
    struct stat info;
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0 ||
        ::fstat(fd.get(), &info) < 0)
        return std::unexpected(systemFailure("open", path, errno));
    return InputFile(std::move(fd), path, readError(info.st_mode));
}

Result<std::size_t> InputFile::read(std::span<unsigned char> buffer) {
    if (readError_ != 0) return std::unexpected(systemFailure("read", path_, readError_));
    std::size_t used = 0;
    while (used < buffer.size()) {
        ssize_t n = ::read(fd_.get(), buffer.data() + used, buffer.size() - used);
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
    content.resize(start + added.value_or(0));
    return added;
}

FilePieces::FilePieces(const std::string& path) {
    try {
        piece_.reserve(pieceSize);
        auto opened = InputFile::open(path);
        if (!opened) {
            failure_ = std::move(opened.error());
        } else {
            file_.emplace(std::move(*opened));
        }
    } catch (const std::bad_alloc&) {
        failure_ = Failure{"out of memory"};
    }
}

std::string_view FilePieces::next() {
    if (!file_) return {};
    piece_.clear();
    // The piece's room was reserved at the start, so reading it allocates nothing.
    auto read = file_->append(piece_, pieceSize);
    if (!read) {
        failure_ = std::move(read.error());
        piece_.clear();
    }
    if (!read || *read == 0) file_.reset();
    return piece_;
}

Result<void> FilePieces::status() const {
    if (failure_) return std::unexpected(*failure_);
    return {};
}

}  // namespace walltint
