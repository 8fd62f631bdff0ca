#pragma once

#include <cstddef>

#include "sys/failure.hpp"

namespace walltint {

// runStackBytes is the stack that every thread of a run is given room for: over five times
// the deepest a run reaches, some 90 KiB while libjpeg decodes a picture.
inline constexpr std::size_t runStackBytes = std::size_t{512} << 10;

// ensureStack gives the main thread and every thread started later room for runStackBytes
// of stack. The main thread's stack grows up to the soft stack limit, which a launcher may
// have set low, so it is raised within the hard limit; the C library took the size of new
// threads' stacks from it at start, so that is raised too. When the hard limit is lower it
// fails with "the hard limit is N KiB, a run needs M KiB".
Result<void> ensureStack();

}  // namespace walltint
