#include "sys/temporary_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "sys/stop_signals.hpp"

namespace walltint {
namespace {

// Keeps a temporary's name within the file system's name length however long the final
// name is; a final name that is itself too long is refused before.
constexpr std::size_t nameKept = 200;

std::atomic<unsigned> candidateCount;

// temporaryPrefix is how the names of the temporaries for name begin; the process's number,
// "-" and a counter follow.
std::string temporaryPrefix(std::string_view name) {
    std::string prefix = ".";
    prefix.append(name.substr(0, nameKept)).append(".tmp-");
    return prefix;
}

std::string candidatePath(std::string_view dir, std::string_view name, unsigned n) {
    return std::string(dir) + temporaryPrefix(name) + std::to_string(::getpid()) + "-" +
           std::to_string(n);
}

// decimal reads a number as std::to_string writes it, which never begins with a zero but for
// 0 itself; anything else gives none.
std::optional<unsigned long long> decimal(std::string_view text) {
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() ||
        (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    return value;
}

// ownerOf gives the process whose temporary is entry, a name that begins with prefix and ends
// in "PID-N", or none for a name of another kind.
std::optional<pid_t> ownerOf(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix)) return std::nullopt;
    entry.remove_prefix(prefix.size());
    std::size_t dash = entry.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto pid = decimal(entry.substr(0, dash));
    auto counter = decimal(entry.substr(dash + 1));
    if (!pid || *pid == 0 || *pid > std::numeric_limits<pid_t>::max() || !counter ||
        *counter > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    return static_cast<pid_t>(*pid);
}

// isStale tells whether the file name in dir is a temporary that nobody writes any more. A
// process of the name's number may be another since the number was reused, and one in
// another PID namespace is not seen at all: the lock is what shows that the file is in use.
bool isStale(int dir, const char* name, pid_t owner, struct stat& seen) {
    if (::kill(owner, 0) == 0 || errno != ESRCH) return false;
    int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool unused =
        ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unused;
}

}  // namespace

void removeStaleTemporaries(const std::string& dir, std::string_view name) {
    const std::string prefix = temporaryPrefix(name);
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        auto owner = ownerOf(entry->d_name, prefix);
        struct stat seen, now;
        if (!owner || !isStale(::dirfd(listing), entry->d_name, *owner, seen)) continue;
        // Only the file that was found unused goes, not one put there since.
        if (::fstatat(::dirfd(listing), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == seen.st_dev && now.st_ino == seen.st_ino)
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

std::expected<TemporaryPath, int> TemporaryPath::make(
    std::string_view dir, std::string_view name, const std::function<int(const char*)>& create) {
    for (;;) {
        std::string candidate = candidatePath(dir, name, candidateCount++);
        StopSignalsHeld held;
        int error = create(candidate.c_str());
        if (error == 0) {
            int slot = removeOnStop(candidate);
            return TemporaryPath(std::move(candidate), slot);
        }
        if (error != EEXIST && error != EINTR) return std::unexpected(error);
    }
}

TemporaryPath::TemporaryPath(TemporaryPath&& other) noexcept
    : path_(std::exchange(other.path_, {})), slot_(std::exchange(other.slot_, -1)) {}

TemporaryPath::~TemporaryPath() {
    if (!path_.empty()) ::unlink(path_.c_str());
    forgetRemoval(slot_);
}

void TemporaryPath::release() {
    forgetRemoval(std::exchange(slot_, -1));
    path_.clear();
}

}  // namespace walltint
