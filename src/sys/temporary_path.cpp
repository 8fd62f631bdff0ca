#include "sys/temporary_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace walltint {
namespace {

// The signals that end a run which is asked to stop: the service stopped, a key press in a
// terminal, a closed terminal.
constexpr std::array<int, 3> stopSignals{SIGTERM, SIGINT, SIGHUP};

// Keeps a temporary's name within the file system's name length however long the final
// name is; a final name that is itself too long is refused before.
constexpr std::size_t nameKept = 200;

std::atomic<unsigned> candidateCount;

// A signal handler may read only what it can read whole at any moment, so each owned name
// is copied into a slot of its own, and a flag that flips at once tells the handler
// whether to remove it. A process owns one temporary at a time, a few in tests; one beyond
// the slots is still removed by its owner, only not on a signal.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    char path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free);
std::array<Slot, 8> slots;

void removeAndStop(int signal) {
    for (Slot& slot : slots) {
        if (slot.armed.load()) ::unlink(slot.path);
    }
    // SA_RESETHAND put back the default action; the signal is held until this returns.
    ::raise(signal);
}

// installHandlers sets the handler for each stop signal that has the default action; one
// the process ignores, or handles itself, is left alone.
bool installHandlers() {
    struct sigaction action {};
    action.sa_handler = removeAndStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : stopSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : stopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
    return true;
}

int arm(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].taken.exchange(true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].armed.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void disarm(int slot) {
    if (slot < 0) return;
    slots[static_cast<std::size_t>(slot)].armed.store(false);
    slots[static_cast<std::size_t>(slot)].taken.store(false);
}

// StopSignalsHeld holds the stop signals back from this thread while it lives.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : stopSignals) sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    ~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

std::string candidatePath(std::string_view dir, std::string_view name, unsigned n) {
    std::string path(dir);
    path += '.';
    path += name.substr(0, nameKept);
    path += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    return path;
}

// numberAtEnd takes the decimal number of up to ten digits that ends text off it, with the
// character just before it, which must be marker.
std::optional<long long> numberAtEnd(std::string_view& text, char marker) {
    std::size_t start = text.find_last_not_of("0123456789");
    std::size_t digits = text.size() - start - 1;
    if (start == std::string_view::npos || text[start] != marker || digits == 0 || digits > 10)
        return std::nullopt;
    long long value = std::stoll(std::string(text.substr(start + 1)));
    text = text.substr(0, start);
    return value;
}

// ownerOf gives the process whose temporary name is name, or none for a name of another kind.
std::optional<pid_t> ownerOf(std::string_view name) {
    if (!name.starts_with('.') || !numberAtEnd(name, '-')) return std::nullopt;
    auto pid = numberAtEnd(name, '-');
    if (!pid || *pid <= 0 || *pid > std::numeric_limits<pid_t>::max() || !name.ends_with(".tmp") ||
        name.size() < 6)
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

void removeStaleTemporaries(const std::string& dir) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        auto owner = ownerOf(entry->d_name);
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
    [[maybe_unused]] static const bool installed = installHandlers();
    for (;;) {
        std::string candidate = candidatePath(dir, name, candidateCount++);
        StopSignalsHeld held;
        int error = create(candidate.c_str());
        if (error == 0) {
            int slot = arm(candidate);
            return TemporaryPath(std::move(candidate), slot);
        }
        if (error != EEXIST && error != EINTR) return std::unexpected(error);
    }
}

TemporaryPath::TemporaryPath(TemporaryPath&& other) noexcept
    : path_(std::exchange(other.path_, {})), slot_(std::exchange(other.slot_, -1)) {}

TemporaryPath::~TemporaryPath() {
    if (!path_.empty()) ::unlink(path_.c_str());
    disarm(slot_);
}

void TemporaryPath::release() {
    disarm(std::exchange(slot_, -1));
    path_.clear();
}

}  // namespace walltint
