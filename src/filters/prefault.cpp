#include "filters/prefault.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "filters/utils.hpp"

namespace walltint {
namespace {

// chunkBytes is what one turn faults in for a band: a huge page, the unit the kernel clears
// for the largest blocks.
constexpr std::uintptr_t chunkBytes = std::uintptr_t{2} << 20;

constexpr std::uintptr_t page = 4096;

std::uintptr_t pageDown(std::uintptr_t a) {
    return a & ~(page - 1);
}
std::uintptr_t pageUp(std::uintptr_t a) {
    return pageDown(a + page - 1);
}

// populate faults in the pages of [begin, end) writable, as a first write would, and leaves
// what they hold alone; memory that is there already is passed over.
void populate(std::uintptr_t begin, std::uintptr_t end) {
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

Prefaulter::Prefaulter(Bytes& block, int64_t rows, int64_t bands) {
    if (rows <= 0 || block.size() < 2 * chunkBytes) return;  // too little to repay a thread
    auto start = reinterpret_cast<std::uintptr_t>(block.data());
    auto rowBytes = static_cast<std::uintptr_t>(block.size()) / static_cast<std::uintptr_t>(rows);
    struct Range {
        std::uintptr_t next;
        std::uintptr_t end;
    };
    std::vector<Range> ranges;
    splitRange(0, rows, bands, [&](int64_t first, int64_t stop) {
        // The last band takes the block's end, past the whole rows.
        std::uintptr_t end = stop == rows ? start + block.size()
                                          : start + static_cast<std::uintptr_t>(stop) * rowBytes;
        ranges.push_back({start + static_cast<std::uintptr_t>(first) * rowBytes, end});
    });
    try {
        Range whole{pageUp(start), pageDown(start + block.size())};
        thread = std::jthread([ranges = std::move(ranges), whole]() mutable {
            for (bool more = true; more;) {
                more = false;
                for (Range& r : ranges) {
                    if (r.next >= r.end) continue;
                    std::uintptr_t to = std::min(r.end, r.next + chunkBytes);
                    // Whole pages that touch the chunk, but none that reach outside the block.
                    populate(std::max(pageDown(r.next), whole.next),
                             std::min(pageUp(to), whole.end));
                    r.next = to;
                    more = true;
                }
            }
        });
    } catch (const std::exception&) {
        // No thread to be had: the workers fault the pages in themselves.
    }
}

}  // namespace walltint
