#pragma once

namespace walltint {

// settleHeap sets the C library's heap up for a run:
// - Every block of 1 MiB or more comes from a mapping of its own, which goes back to the
//   system as soon as it is freed. By default the C library raises that threshold each time a
//   mapped block is freed, so that the decoders' buffers and a picture's planes end up in the
//   heap, whose freed pages stay with the process: after a progressive 4K JPEG some 30 MB of
//   them, held through the whole tint.
// - All threads share one heap. A thread that finds the heap busy would otherwise get a heap
//   of its own, reserving 64 MiB of address space each; how many depends on timing, so under
//   an address-space limit a run could fail one time and pass the next. The workers allocate
//   next to nothing, so the lock costs nothing measurable.
void settleHeap();

}  // namespace walltint
