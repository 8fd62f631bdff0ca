/*
 * Gives the main thread and threads started later enough stack. ensureStack first raises the soft
 * limit, as far as the hard limit allows, then the default thread size. The first failure ends it
 * without undoing an earlier step.
 */
#include "sys/stack_limit.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <string>

#include "sys/file.hpp"

namespace walltint {
namespace {

std::string kibibytes(rlim_t bytes) {
    // Rounds down: 2047 bytes read "1 KiB".
    return std::to_string(bytes >> 10) + " KiB";
}

// raiseThreadStacks makes threadStackBytes the least stack of threads started from now on.
Result<void> raiseThreadStacks() {
    pthread_attr_t attributes;
    if (int error = ::pthread_getattr_default_np(&attributes); error != 0)
        return std::unexpected(systemFailure("pthread_getattr_default_np", error));
    std::size_t size = 0;
    int error = ::pthread_attr_getstacksize(&attributes, &size);
    // A default that is already larger is kept.
    if (error == 0 && size < threadStackBytes) {
        error = ::pthread_attr_setstacksize(&attributes, threadStackBytes);
        if (error == 0) error = ::pthread_setattr_default_np(&attributes);
    }
    ::pthread_attr_destroy(&attributes);
    if (error != 0) return std::unexpected(systemFailure("pthread_setattr_default_np", error));
    return {};
}

}  // namespace

Result<void> ensureStack() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0)
        return std::unexpected(systemFailure("getrlimit", errno));
    // RLIM_INFINITY is the largest value, so an unlimited stack needs no raise.
    if (limit.rlim_cur < runStackBytes) {
        if (limit.rlim_max < runStackBytes)
            return fail("the hard limit is " + kibibytes(limit.rlim_max) + ", a run needs " +
                        kibibytes(runStackBytes));
        limit.rlim_cur = runStackBytes;
        if (::setrlimit(RLIMIT_STACK, &limit) != 0)
            return std::unexpected(systemFailure("setrlimit", errno));
    }
    // The C library took its thread default from the limit at program start, so the raise above
    // does not reach new threads.
    return raiseThreadStacks();
}

}  // namespace walltint
