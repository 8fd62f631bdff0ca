#pragma once

#include <string>

#include "sys/failure.hpp"

namespace walltint {

// workingDirectory is the current directory as an absolute path: PWD when it is absolute
// and names the current directory, otherwise what the system reports.
Result<std::string> workingDirectory();

}  // namespace walltint
