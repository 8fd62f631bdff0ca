/*
 * Writes time-stamped lines to standard error and prepares the process for readers that go away.
 * logInfo and logFatal each build one string and pass it to logLine, which stamps and writes it
 * under logMutex, so lines from different threads do not mix.
 */
#include "platform/log.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/file.hpp"

namespace walltint {
namespace {

std::mutex logMutex;

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &local);
    return std::string(text, n);
}

}  // namespace

void detachFromReaders() {
    ::signal(SIGPIPE, SIG_IGN);
    // A standard number left free would go to the next file opened, and log lines could land in
    // it.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is fd itself, as all below it are open.
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

void logLine(std::string_view message) {
    std::lock_guard lock(logMutex);
    std::string line = timestamp();
    line += message;
    // The stamp comes first, so back() has a character to read even when message is empty.
    if (line.back() != '\n') line += '\n';
    writeAll(STDERR_FILENO, line);  // when standard error is gone, nothing can tell of it
}

void logInfo(std::initializer_list<std::string_view> operands) {
    std::string message;
    bool first = true;
    for (std::string_view operand : operands) {
        if (!first) message += ' ';
        message += operand;
        first = false;
    }
    message += '\n';
    logLine(message);
}

void logFatal(std::string_view message, std::string_view text) {
    std::string line(message);
    line += text;
    logLine(line);
    std::_Exit(1);
}

}  // namespace walltint
