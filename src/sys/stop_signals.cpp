#include "sys/stop_signals.hpp"

#include <limits.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace walltint {
namespace {

constexpr std::array<int, 3> stopSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may read only what it can read whole at any moment, so each registered
// name is copied into a slot of its own, and a flag that flips at once tells the handler
// whether to remove it; a child is a number that is 0 when the slot is free.
struct RemovalSlot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    char path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);
std::array<RemovalSlot, 8> removals;
std::array<std::atomic<pid_t>, 4> children;

void undoAndStop(int signal) {
    // The children first: one that goes on writing could put back what is removed.
    for (std::atomic<pid_t>& child : children) {
        pid_t pid = child.load();
        if (pid <= 0) continue;
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (RemovalSlot& slot : removals) {
        if (slot.armed.load()) ::unlink(slot.path);
    }
    // SA_RESETHAND put back the default action; the signal is held until this returns.
    ::raise(signal);
}

// installHandlers sets the handler for each stop signal that has the default action.
bool installHandlers() {
    struct sigaction action {};
    action.sa_handler = undoAndStop;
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

void ensureHandlers() {
    [[maybe_unused]] static const bool installed = installHandlers();
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : stopSignals) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

StopSignalsHeld::~StopSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int removeOnStop(const std::string& path) {
    ensureHandlers();
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < removals.size(); ++i) {
        if (removals[i].taken.exchange(true)) continue;
        std::memcpy(removals[i].path, path.c_str(), path.size() + 1);
        removals[i].armed.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void forgetRemoval(int slot) {
    if (slot < 0) return;
    removals[static_cast<std::size_t>(slot)].armed.store(false);
    removals[static_cast<std::size_t>(slot)].taken.store(false);
}

int endOnStop(pid_t child) {
    ensureHandlers();
    for (std::size_t i = 0; i < children.size(); ++i) {
        pid_t free = 0;
        if (children[i].compare_exchange_strong(free, child)) return static_cast<int>(i);
    }
    return -1;
}

void forgetChild(int slot) {
    if (slot >= 0) children[static_cast<std::size_t>(slot)].store(0);
}

}  // namespace walltint
