#pragma once

#include <span>

namespace walltint {

// answerArguments answers a command line that has arguments, before the run reads anything:
// "--help" or "-h" alone writes the usage text and "--version" alone the version, both to
// standard output with status 0, or with a line on standard error and status 1 where the
// answer cannot be written; anything else writes a one-line usage error to standard error
// with status 2. It gives the exit status.
int answerArguments(std::span<char* const> arguments);

}  // namespace walltint
