#pragma once

// Faults and settings for tests that write files.

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

namespace walltint::test {

// FileSizeLimit makes writes beyond bytes fail with EFBIG (instead of a signal) while it
// lives: the stand-in for a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t previousHandler_;
};

// UmaskScope sets the file-creation mask while it lives.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    UmaskScope(const UmaskScope&) = delete;
    ~UmaskScope() { ::umask(saved_); }

private:
    mode_t saved_;
};

}  // namespace walltint::test
