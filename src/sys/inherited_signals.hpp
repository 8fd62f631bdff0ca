#pragma once

namespace walltint {

// settleInheritedSignals undoes what a launcher may hand on through exec that would end a
// run badly, and sets what the run relies on. SIGCHLD gets its default action back: ignored,
// it has every child reaped unseen, and the wait for hyprctl then learns no exit status.
// SIGXFSZ is ignored, so that a write beyond the file-size limit fails with EFBIG, which the
// step reports, instead of killing the process midway. Children start with the defaults.
void settleInheritedSignals();

}  // namespace walltint
