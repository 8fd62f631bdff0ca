#include "sys/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sys/file.hpp"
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

// drain reads the streams to their ends at once, so that a child filling one pipe while
// we wait on the other cannot block either of us. A stream not collected has no descriptor.
Result<void> drain(UniqueFd& out, UniqueFd& err, std::size_t limit, ProcessExit& exit) {
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&exit.out, &exit.err};
    constexpr std::array<std::string_view, 2> names{"standard output", "standard error"};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemFailure("poll", errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(systemFailure("read", errno));
            if (n == 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                continue;
            }
            if (static_cast<std::size_t>(n) > limit - sinks[i]->size())
                return fail(std::string(names[i]) + " longer than " + std::to_string(limit) +
                            " bytes");
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    return {};
}

// SpawnAttributes start a child with every signal at its default disposition and none
// blocked, whatever this process ignores or blocks, so that it behaves as from a shell.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t signals;
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes_, &signals);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes_, &signals);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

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
    Pipe err;
    if (capture.keepErrors) {
        auto made = makePipe();
        if (!made) return std::unexpected(made.error());
        err = std::move(*made);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    if (capture.keepErrors)
        posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid;
    SpawnAttributes attributes;
    int spawned =
        ::posix_spawn(&pid, path.c_str(), &actions, attributes.get(), args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::unexpected(systemFailure("exec", path, spawned));

    // Only the child may hold the writing ends, or the reads below would never end.
    out->write.reset();
    err.write.reset();
    ProcessExit exit{};
    auto drained = drain(out->read, err.read, capture.limit, exit);
    // Closed reading ends also free a child still writing after a failed read.
    out->read.reset();
    err.read.reset();
    exit.waitStatus = waitFor(pid);
    if (!drained) return std::unexpected(drained.error());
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
