#include "sys/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// drain reads the child's standard output to its end into out, up to limit bytes.
Result<void> drain(const UniqueFd& pipe, std::size_t limit, std::string& out) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(systemFailure("read", errno));
        if (n == 0) return {};
        if (static_cast<std::size_t>(n) > limit - out.size())
            return fail("standard output longer than " + std::to_string(limit) + " bytes");
        out.append(buffer, static_cast<std::size_t>(n));
    }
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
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

    // Only the child may hold the writing end, or the reads below would never end.
    out->write.reset();
    ProcessExit exit{};
    auto drained = drain(out->read, capture.limit, exit.out);
    // A closed reading end also frees a child still writing after a failed read.
    out->read.reset();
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
