#include "sys/temporary_path.hpp"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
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

}  // namespace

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
