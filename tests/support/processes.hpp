#pragma once

// Processes that tests start, look at and end.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace walltint::test {

// waitLimit bounds every wait for a process that a test started. A run takes a few seconds
// at most, also under the sanitizers; one that hangs then fails its test with a message
// instead of holding it until the test's own time limit.
inline constexpr std::chrono::seconds waitLimit{120};

// waitFor waits as waitpid(pid, &status, options) does, options 0 or WUNTRACED, and gives
// the wait status. A process that neither ends nor stops within waitLimit fails the test
// and is killed, and the status is that of its end.
inline int waitFor(pid_t pid, int options = 0) {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t changed = ::waitpid(pid, &status, options | WNOHANG);
        if (changed == pid) return status;
        if (changed < 0 && errno != EINTR) {
            ADD_FAILURE() << "wait for " << pid << ": " << std::strerror(errno);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "process " << pid
                  << ((options & WUNTRACED) ? " neither ended nor stopped" : " did not end")
                  << " within " << waitLimit.count() << " s; killed it";
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// waitWithin waits for pid to end for at most seconds, and gives its wait status; one that
// has not ended by then is killed, and gives none.
inline std::optional<int> waitWithin(pid_t pid, int seconds) {
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return std::nullopt;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    waitFor(pid);
    return std::nullopt;
}

// deadPid is the number of a process that has just ended and been reaped.
inline pid_t deadPid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    waitFor(pid);
    return pid;
}

// isRunning tells whether process pid exists and has not ended: a zombie that its parent has
// not reaped yet has ended.
inline bool isRunning(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t end = line.rfind(')');  // the state follows the name in parentheses
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// endsSoon tells whether process pid ends within seconds: a signal that kills it is
// delivered when the process next runs, not when it is sent.
inline bool endsSoon(pid_t pid, int seconds = 10) {
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (!isRunning(pid)) return true;
        ::usleep(10000);
    }
    return false;
}

}  // namespace walltint::test
