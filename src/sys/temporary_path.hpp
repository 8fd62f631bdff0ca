#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace walltint {

// TemporaryPath owns the name of a file that must not outlive it: the file is removed when
// its owner is destroyed, and also when SIGTERM, SIGINT or SIGHUP ends the process first.
// The signal's default action then goes on, so the process still ends by it.
class TemporaryPath {
public:
    // make tries candidate names ".NAME.tmp-PID-N" in dir (empty, or ending in "/"), N
    // counting up, until create(candidate) gives anything other than EEXIST: 0 when it made
    // the file, else the errno that ends the attempt. A signal that arrives while the file is
    // being made waits until it is owned.
    static std::expected<TemporaryPath, int> make(std::string_view dir, std::string_view name,
                                                  const std::function<int(const char*)>& create);

    TemporaryPath(TemporaryPath&& other) noexcept;
    TemporaryPath& operator=(TemporaryPath&&) = delete;
    ~TemporaryPath();

    const std::string& path() const { return path_; }

    // release gives the file up once it is gone from the name, renamed into place.
    void release();

private:
    TemporaryPath(std::string path, int slot) : path_(std::move(path)), slot_(slot) {}

    std::string path_;  // empty once released
    int slot_;          // where the signal handler finds the name, or -1
};

// removeStaleTemporaries removes from dir the temporaries that processes killed beyond
// answering (SIGKILL, a CPU limit) left behind: the names of the ".NAME.tmp-PID-N" pattern
// whose process no longer exists and whose file nobody holds locked, as its writer does until
// it commits. Whatever it cannot look at or remove it leaves alone.
void removeStaleTemporaries(const std::string& dir);

}  // namespace walltint
