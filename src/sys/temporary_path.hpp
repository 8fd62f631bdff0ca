#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace walltint {

// TemporaryPath owns the name of a file that must not outlive it: the file is removed when
// its owner is destroyed, and also when a stop signal ends the process first (see
// stop_signals.hpp).
class TemporaryPath {
public:
    // make tries candidate names ".NAME.tmp-PID-N" in dir (empty, or ending in "/"), NAME
    // being name or its first 200 bytes and N counting up, until create(candidate) gives anything
    // other than EEXIST: 0 when it made the file, else the errno that ends the attempt. A signal
    // that arrives while the file is being made waits until it is owned.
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

// removeStaleTemporaries removes from dir the temporaries for name that processes killed
// beyond answering (SIGKILL, a CPU limit) left behind: the names that make gives, whose
// process no longer exists and whose file nobody holds locked, as its writer does until it
// commits. Every other name stays, also one that looks like another name's temporary: any
// name may be a final one. Whatever it cannot look at or remove it leaves alone.
void removeStaleTemporaries(const std::string& dir, std::string_view name);

}  // namespace walltint
