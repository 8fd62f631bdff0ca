#include "sys/workdir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "sys/file.hpp"

namespace walltint {
namespace {

// namesCurrentDirectory tells whether path leads to the same directory as ".".
bool namesCurrentDirectory(const char* path) {
    struct stat there, here;
    if (::stat(path, &there) != 0 || ::stat(".", &here) != 0) return false;
    return there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

}  // namespace

Result<std::string> workingDirectory() {
    // PWD keeps the path the user went through, symbolic links included; it is only
    // trusted while it still leads here.
    const char* pwd = std::getenv("PWD");
    if (pwd && pwd[0] == '/' && namesCurrentDirectory(pwd)) return std::string(pwd);

    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return std::unexpected(systemFailure("getcwd", errno));
    return std::string(cwd.get());
}

}  // namespace walltint
