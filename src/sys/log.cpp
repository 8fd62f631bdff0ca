#include "sys/log.hpp"

#include <unistd.h>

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

}  // namespace

void logLine(std::string_view message) {
    std::lock_guard lock(logMutex);
    std::string line = timestamp();
    line += message;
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
