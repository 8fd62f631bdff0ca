#pragma once

namespace walltint {

// detachFromReaders makes the run independent of whoever reads its standard streams: a
// write to a pipe whose reader is gone fails instead of ending the process with SIGPIPE,
// and a standard stream that was closed is opened on the null device, so that no file the
// run opens later takes its number and receives its lines. Children get SIGPIPE's default
// back when they start.
void detachFromReaders();

}  // namespace walltint
