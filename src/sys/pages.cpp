/*
 * Asks the system for each page size once, at the first call, and keeps the answer.
 */
#include "sys/pages.hpp"

#include <unistd.h>

#include <fstream>

namespace walltint {

std::size_t pageBytes() {
    static const std::size_t page = [] {
        long size = ::sysconf(_SC_PAGESIZE);
        // sysconf fails with -1, which the cast alone would turn into a huge size.
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return page;
}

std::size_t hugePageBytes() {
    static const std::size_t huge = [] {
        std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
        std::size_t bytes = 0;
        // Without a readable, nonzero number this gives 2 MiB.
        return in >> bytes && bytes > 0 ? bytes : std::size_t{2} << 20;
    }();
    return huge;
}

}  // namespace walltint
