#pragma once

namespace walltint {

// returnLargeBlocksOnFree has every block of 1 MiB or more come from a mapping of its own,
// which goes back to the system as soon as it is freed. By default the C library raises that
// threshold each time a mapped block is freed, so that the decoders' buffers and a picture's
// planes end up in the heap, whose freed pages stay with the process: after a progressive
// 4K JPEG some 30 MB of them, held through the whole tint.
void returnLargeBlocksOnFree();

}  // namespace walltint
