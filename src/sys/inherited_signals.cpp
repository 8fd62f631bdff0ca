/*
 * Sets two signal dispositions for the whole process, whatever exec passed on.
 */
#include "sys/inherited_signals.hpp"

#include <signal.h>

namespace walltint {

void settleInheritedSignals() {
    ::signal(SIGCHLD, SIG_DFL);
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace walltint
