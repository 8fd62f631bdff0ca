#pragma once

#include <initializer_list>
#include <string_view>

namespace walltint {

// logInfo writes an information line: the operands joined by single blanks.
void logInfo(std::initializer_list<std::string_view> operands);

// logFatal writes message directly followed by text, then ends the process with status 1.
[[noreturn]] void logFatal(std::string_view message, std::string_view text);

// logLine writes one line to standard error in a single write, after the local date and
// time, adding a line feed unless the message ends with one. Lines never interleave.
void logLine(std::string_view message);

}  // namespace walltint
