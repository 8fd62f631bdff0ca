/*
 * Answers each request for the working directory with a fixed failure.
 */
#include "platform/workdir.hpp"

namespace walltint {

Result<std::string> workingDirectory() { return fail("not built yet"); }

}  // namespace walltint
