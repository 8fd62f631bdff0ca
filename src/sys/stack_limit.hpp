#pragma once

#include <cstddef>

#include "sys/failure.hpp"

namespace walltint {

// runStackBytes is the stack that the main thread is given room for: over five times the
// deepest a run reaches, some 90 KiB while libjpeg decodes a picture.
inline constexpr std::size_t runStackBytes = std::size_t{512} << 10;

// threadStackBytes is the least stack of a worker thread. The C library places a thread's
// thread-local storage on its stack, which is small for the run itself but some 800 KiB under
// ThreadSanitizer.
inline constexpr std::size_t threadStackBytes = std::size_t{2} << 20;

// ensureStack gives the main thread room for runStackBytes of stack, and every thread started
// later threadStackBytes. The main thread's stack grows up to the soft stack limit, which a
// launcher may have set low, so it is raised within the hard limit; the C library took the
// size of new threads' stacks from it at start, so that is raised too. When the hard limit is
// lower it fails with "the hard limit is N KiB, a run needs M KiB".
Result<void> ensureStack();

}  // namespace walltint
