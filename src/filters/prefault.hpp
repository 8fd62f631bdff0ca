#pragma once

// The first write to a fresh page makes the kernel clear it, and a worker that makes it waits
// for that. A temporary's pages can be faulted in beforehand, by a thread that writes
// nothing, while the workers draw into it.

#include <cstdint>
#include <thread>

#include "raster/raster.hpp"

namespace walltint {

// Prefaulter faults in the pages of a block, without changing its bytes, on a thread of its
// own that it starts when it is made and joins when it is dropped; pages that the workers
// have written by then are passed over quickly. The block holds rows rows, drawn in up to bands
// bands as splitRange cuts them; the pages are faulted a chunk of each band in turn, so that
// each band's worker finds the start of what it has still to draw ready. Where no thread can
// be had, or the system cannot fault pages in ahead, the workers fault them as they go.
class Prefaulter {
public:
    Prefaulter(Bytes& block, int64_t rows, int64_t bands);

private:
    std::jthread thread;
};

}  // namespace walltint
