#pragma once

#include <cstddef>

namespace walltint {

// pageBytes is the size of the system's memory pages: 4 KiB on x86-64, 16 or 64 KiB on some
// ARM64 kernels.
std::size_t pageBytes();

// hugePageBytes is the size of the huge pages the system can back a mapping with: 2 MiB on
// x86-64, more where the ordinary pages are larger.
std::size_t hugePageBytes();

}  // namespace walltint
