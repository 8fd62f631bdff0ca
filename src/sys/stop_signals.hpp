#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace walltint {

// What a stop signal (SIGTERM, SIGINT or SIGHUP: the service stopped, a key press in a
// terminal, a closed terminal) must undo before it ends the process: the named temporaries,
// which would outlive it, and the children, which run in process groups of their own that a
// terminal's signals do not reach, and would go on without it. Where one of them is first
// registered, each stop signal at its default action gets a handler that ends and reaps every
// registered child with its process group, removes every registered file and then lets the
// signal's default action end the process. A stop signal that the process ignores, or handles
// itself, is left alone. A process holds one of each at a time, a few in tests; one beyond the
// slots is left to its owner, only not undone on a signal.

// StopSignalsHeld holds the stop signals back from this thread while it lives, so that a
// signal that comes while something is being made or undone waits until it is registered or
// gone.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
    ~StopSignalsHeld();

private:
    sigset_t saved_;
};

// removeOnStop registers the file at path for removal; it gives the slot for forgetRemoval,
// or -1 when the path is too long or no slot is free.
int removeOnStop(const std::string& path);
void forgetRemoval(int slot);

// endOnStop registers child, which leads a process group of its own, to be killed with its
// group and reaped; it gives the slot for forgetChild, or -1 when no slot is free. The child
// must be registered before a stop signal can reach this process, and forgotten before it is
// reaped elsewhere, while the stop signals are held: a number reaped may be reused.
int endOnStop(pid_t child);
void forgetChild(int slot);

}  // namespace walltint
