#pragma once

// Processes that tests start, look at and end.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

namespace walltint::test {

// waitFor waits for pid to end, or to stop where this process traces it, and gives its wait
// status; an ended process is reaped.
inline int waitFor(pid_t pid) {
    int status = 0;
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
