#include "sys/log.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "sys/file.hpp"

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

// writeLine writes one line of message and text after the date and time, in one write and
// without joining them first, so that a long line costs no copy. A line feed ends it unless
// the last of the two that is not empty ends in one.
void writeLine(std::string_view message, std::string_view text = {}) {
    std::lock_guard lock(logMutex);
    std::string stamp = timestamp();
    std::string_view last = text.empty() ? message : text;
    const std::array<std::string_view, 4> line{stamp, message, text,
                                               last.ends_with('\n') ? "" : "\n"};
    writeAll(STDERR_FILENO, line);  // when standard error is gone, nothing can tell of it
}

}  // namespace

void logLine(std::string_view message) {
    writeLine(message);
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
    writeLine(message, text);
    std::_Exit(1);
}

}  // namespace walltint
