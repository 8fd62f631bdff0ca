#pragma once

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/failure.hpp"

namespace walltint {

// ProcessExit is how a child process ended and what it wrote on its standard output.
struct ProcessExit {
    std::string out;  // standard output, in full
    int waitStatus;   // as waitpid reports it

    // exitedWith tells whether the child ended by itself with the given status.
    bool exitedWith(int status) const;

    // success is none for exit status 0; otherwise its failure reads "exit status N" or
    // "signal: NAME", the latter followed by " (core dumped)" when a core was written.
    Result<void> success() const;
};

// findExecutable looks name up in the directories of searchPath, a PATH value: entries in
// order, an empty one standing for the current directory. The first directory holding an
// executable non-directory of that name wins; a win through a relative entry is refused.
Result<std::string> findExecutable(std::string_view name, std::string_view searchPath);

// Capture says what a run keeps of the child's standard output.
struct Capture {
    // limit is the most bytes kept; a child that writes more fails the run with "standard
    // output longer than LIMIT bytes".
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // timeLimit, when set, is how long the child may take to end; one that takes longer is
    // killed with its process group, and the run fails with "NAME did not answer within
    // LIMIT", NAME being argument zero.
    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
};

// runProcess runs the program at path with argv, argument zero first, without a shell: it
// inherits the environment and working directory but starts with the default signal
// dispositions and no signal blocked, in a process group of its own, reads the null device,
// writes its standard error to it and has its standard output collected as capture says
// until it ends. What it wrote by then is all that is kept: a process it left behind that
// still holds the stream is not waited for. A wait that fails (a child reaped unseen) fails
// the run with "wait: reason". A stop signal that comes while the child runs kills it with
// its process group and reaps it before it ends this process (see stop_signals.hpp).
Result<ProcessExit> runProcess(const std::string& path, const std::vector<std::string>& argv,
                               Capture capture = {});

// runProgram finds name on the PATH of the environment and runs it with args after
// argument zero, which is name itself.
Result<ProcessExit> runProgram(const std::string& name, const std::vector<std::string>& args,
                               Capture capture = {});

}  // namespace walltint
