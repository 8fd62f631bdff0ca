#include "sys/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "sys/file.hpp"
#include "sys/stop_signals.hpp"
#include "sys/unique_fd.hpp"

extern char** environ;

namespace walltint {
namespace {

struct Pipe {
    UniqueFd read, write;
};

Result<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(systemFailure("pipe", errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

using Clock = std::chrono::steady_clock;

// readInto reads once from fd, which poll found ready or which does not block, onto out. It
// gives whether it read anything: nothing means the end of the stream, or nothing there yet.
Result<bool> readInto(int fd, std::string& out, std::size_t limit) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        if (n < 0) return std::unexpected(systemFailure("read", errno));
        if (n == 0) return false;
        if (static_cast<std::size_t>(n) > limit - out.size())
            return fail("standard output longer than " + std::to_string(limit) + " bytes");
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

// ChildEnd tells when a child has ended: through its pidfd, which poll then finds readable,
// or, where the system gives none (a kernel before 5.3, a sandbox that filters the call), by
// asking at short intervals.
class ChildEnd {
public:
    // The system call itself: the C library's wrapper is not declared for C++ everywhere.
    explicit ChildEnd(pid_t pid)
        : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

    // entry is what poll watches; without a pidfd it is skipped, as negative descriptors are.
    pollfd entry() const { return {pidfd_.get(), POLLIN, 0}; }

    // timeout bounds a poll's timeout in milliseconds, -1 for none, by the interval at which
    // the child is asked where there is no pidfd.
    int timeout(int timeout) const {
        constexpr int askEvery = 10;
        if (pidfd_.get() >= 0) return timeout;
        return timeout < 0 ? askEvery : std::min(timeout, askEvery);
    }

    // ended tells, after a poll that filled in entry, whether the child has ended. It does
    // not reap the child; one reaped unseen has ended too, and its reap then tells.
    bool ended(const pollfd& polled) const {
        if (pidfd_.get() >= 0) return polled.revents != 0;
        siginfo_t info{};
        int asked;
        while ((asked = ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                                 WEXITED | WNOHANG | WNOWAIT)) < 0 &&
               errno == EINTR) {
        }
        return asked < 0 || info.si_pid != 0;
    }

private:
    pid_t pid_;
    UniqueFd pidfd_;
};

// collect reads the child's standard output while it runs, so that a child filling the pipe
// cannot block, until end shows that it has ended. Then it takes what is left in the pipe
// without waiting for its end, which a process the child left behind may hold for as long as
// it likes. It gives false when the time limit ran out first.
Result<bool> collect(const UniqueFd& out, const ChildEnd& end, const Capture& capture,
                     Clock::time_point started, ProcessExit& exit) {
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, end.entry()};
    for (;;) {
        int timeout = -1;  // none
        if (capture.timeLimit) {
            auto left = started + *capture.timeLimit - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            timeout = static_cast<int>(std::min<int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(left).count(), INT_MAX));
        }
        if (::poll(fds.data(), fds.size(), end.timeout(timeout)) < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemFailure("poll", errno));
        }
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            auto read = readInto(fds[0].fd, exit.out, capture.limit);
            if (!read) return std::unexpected(read.error());
            if (!*read) fds[0].fd = -1;  // at its end; poll skips negative descriptors
        }
        if (end.ended(fds[1])) break;
    }
    if (fds[0].fd < 0) return true;
    int flags = ::fcntl(fds[0].fd, F_GETFL);
    if (flags < 0 || ::fcntl(fds[0].fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return std::unexpected(systemFailure("fcntl", errno));
    for (;;) {
        auto read = readInto(fds[0].fd, exit.out, capture.limit);
        if (!read) return std::unexpected(read.error());
        if (!*read) return true;
    }
}

// duration words a time limit in whole seconds, or in milliseconds when it is not one.
std::string duration(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// SpawnAttributes start a child with every signal at its default disposition and none
// blocked, whatever this process ignores or blocks, so that it behaves as from a shell; and
// in a process group of its own, which ends with it when it is given up on.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t signals;
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes_, &signals);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes_, &signals);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Child is a started process until it is reaped. One given up on before it ended is killed
// with its process group, so that neither it nor what it started lingers, and then reaped; so
// is one that a stop signal finds running.
class Child {
public:
    // The stop signals must be held from before the child was started until it is made.
    explicit Child(pid_t pid) : pid_(pid), slot_(endOnStop(pid)) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ < 0) return;
        ::kill(-pid_, SIGKILL);
        (void)reap();
    }

    // reap waits for the child's end and gives its wait status.
    Result<int> reap() {
        StopSignalsHeld held;  // a signal's handler must not reach for a number reaped
        forgetChild(std::exchange(slot_, -1));
        int status = 0;
        pid_t pid = std::exchange(pid_, -1);
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return std::unexpected(systemFailure("wait", errno));
        }
        return status;
    }

private:
    pid_t pid_;
    int slot_;  // where a stop signal's handler finds the child, or -1
};

}  // namespace

bool ProcessExit::exitedWith(int status) const {
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status;
}

Result<void> ProcessExit::success() const {
    if (WIFEXITED(waitStatus)) {
        if (WEXITSTATUS(waitStatus) == 0) return {};
        return fail("exit status " + std::to_string(WEXITSTATUS(waitStatus)));
    }
    std::string text = std::string("signal: ") + ::strsignal(WTERMSIG(waitStatus));
    if (WCOREDUMP(waitStatus)) text += " (core dumped)";
    return fail(std::move(text));
}

Result<std::string> findExecutable(std::string_view name, std::string_view searchPath) {
    std::string quoted = "exec: \"" + std::string(name) + "\": ";
    // An empty PATH lists no directory at all, not the current one.
    for (std::size_t start = 0; !searchPath.empty();) {
        std::size_t colon = searchPath.find(':', start);
        std::string_view entry = searchPath.substr(start, colon - start);
        std::string candidate = entry.empty() ? std::string(".") : std::string(entry);
        candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate)) {
            if (!entry.starts_with('/'))
                return fail(quoted + "cannot run executable found relative to current directory");
            return candidate;
        }
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return fail(quoted + "executable file not found in $PATH");
}

Result<ProcessExit> runProcess(const std::string& path, const std::vector<std::string>& argv,
                               Capture capture) {
    auto out = makePipe();
    if (!out) return std::unexpected(out.error());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid;
    int spawned;
    SpawnAttributes attributes;
    std::optional<Child> child;
    {
        StopSignalsHeld held;  // a stop signal that comes meanwhile finds the child known
        spawned =
            ::posix_spawn(&pid, path.c_str(), &actions, attributes.get(), args.data(), environ);
        if (spawned == 0) child.emplace(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::unexpected(systemFailure("exec", path, spawned));

    Clock::time_point started = Clock::now();
    // Only the child may hold the writing end, or the stream would never end.
    out->write.reset();
    ProcessExit exit{};
    auto ended = collect(out->read, ChildEnd(pid), capture, started, exit);
    if (!ended) return std::unexpected(ended.error());
    if (!*ended) return fail(argv[0] + " did not answer within " + duration(*capture.timeLimit));
    auto status = child->reap();
    if (!status) return std::unexpected(status.error());
    exit.waitStatus = *status;
    return exit;
}

Result<ProcessExit> runProgram(const std::string& name, const std::vector<std::string>& args,
                               Capture capture) {
    const char* searchPath = std::getenv("PATH");
    auto path = findExecutable(name, searchPath ? searchPath : "");
    if (!path) return std::unexpected(path.error());
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(*path, argv, capture);
}

}  // namespace walltint
