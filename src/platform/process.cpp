/*
 * Finds a program on PATH, runs it to its end and collects its output, error output and wait
 * status. runProgram resolves the name with findExecutable and passes the path to runProcess,
 * which spawns the child on two pipes, reads them through drain and only then reaps it. That order
 * matters: a child blocked on a full pipe would never exit, so waiting first could hang. A child
 * that ends badly is still a result here; callers ask ProcessExit how it ended.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/file.hpp"

extern char** environ;

namespace walltint {
namespace {

// Owns one descriptor and closes it exactly once; -1 stands for none, and a moved-from object
// holds that.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // The source is emptied before reset looks at fd_, so assigning an object to itself keeps
        // its descriptor open.
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    UniqueFd read, write;
};

Result<Pipe> makePipe() {
    int fds[2];
    // Close-on-exec is set as the pipe is made, so a child spawned meanwhile by another thread
    // cannot inherit an end and hold the stream open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    // A directory can pass the X_OK test too, hence the S_ISDIR check. AT_EACCESS tests the
    // effective user, as exec does.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// drain reads both streams to their ends at once, so that a child filling one pipe while
// we wait on the other cannot block either of us.
Result<void> drain(UniqueFd& out, UniqueFd& err, ProcessExit& exit) {
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&exit.out, &exit.err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("poll: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Any event leads to a read, not just POLLIN: a closed writing end may report POLLHUP
            // alone, and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(std::string("read: ") + std::strerror(errno));
            if (n == 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    return {};
}

int waitFor(pid_t pid) {
    int status = 0;
    // A signal handler can interrupt the wait, which then starts again.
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
    // waitFor does not ask for stopped children, so a status that is no exit means death by a
    // signal.
    std::string text = std::string("signal: ") + ::strsignal(WTERMSIG(waitStatus));
    if (WCOREDUMP(waitStatus)) text += " (core dumped)";
    return fail(std::move(text));
}

Result<std::string> findExecutable(std::string_view name, std::string_view searchPath) {
    std::string quoted = "exec: \"" + std::string(name) + "\": ";
    // An empty PATH lists no directory at all, not the current one.
    for (std::size_t start = 0; !searchPath.empty();) {
        std::size_t colon = searchPath.find(':', start);
        // For the last entry colon is npos, and substr cuts the oversized length to what remains.
        // "/bin::/usr/bin" gives "/bin", "" and "/usr/bin", with start at 0, 5 and 6.
        std::string_view entry = searchPath.substr(start, colon - start);
        std::string candidate = entry.empty() ? std::string(".") : std::string(entry);
        candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate)) {
            // The search ends here even if a later absolute entry also has the program; an empty
            // entry counts as relative.
            if (!entry.starts_with('/'))
                return fail(quoted + "cannot run executable found relative to current directory");
            return candidate;
        }
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return fail(quoted + "executable file not found in $PATH");
}

Result<ProcessExit> runProcess(const std::string& path, const std::vector<std::string>& argv) {
    auto out = makePipe();
    if (!out) return std::unexpected(out.error());
    auto err = makePipe();
    if (!err) return std::unexpected(err.error());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lack the close-on-exec flag, so they survive the exec while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid;
    int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::unexpected(systemFailure("exec", path, spawned));

    // Only the child may hold the writing ends, or the reads below would never end.
    out->write.reset();
    err->write.reset();
    ProcessExit exit{};
    auto drained = drain(out->read, err->read, exit);
    // Closed reading ends also free a child still writing after a failed read.
    out->read.reset();
    err->read.reset();
    // Reaping comes before the check of drained, so a failed read leaves no zombie behind.
    exit.waitStatus = waitFor(pid);
    if (!drained) return std::unexpected(drained.error());
    return exit;
}

Result<ProcessExit> runProgram(const std::string& name, const std::vector<std::string>& args) {
    const char* searchPath = std::getenv("PATH");
    auto path = findExecutable(name, searchPath ? searchPath : "");
    if (!path) return std::unexpected(path.error());
    // argv[0] is the name as the caller gave it, not the path found.
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(*path, argv);
}

}  // namespace walltint
