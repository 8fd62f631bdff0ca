#include "raster/raster_alloc.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "sys/memory_limit.hpp"

namespace walltint {
namespace {

// mebibytes gives bytes in whole MiB, rounded up or down.
std::string mebibytes(uint64_t bytes, bool up) {
    constexpr uint64_t mebibyte = 1 << 20;
    return std::to_string(bytes / mebibyte + (up && bytes % mebibyte != 0)) + " MiB";
}

std::string dimensions(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// bytesNeeded is what the raster of size and the tint take together, or false when that
// cannot be counted in 64 bits.
bool bytesNeeded(const RasterSize& s, const TintMemory& tint, int64_t& total) {
    int64_t pixels = 0, stored = 0, raster = 0, perPixel = 0, perColumn = 0;
    return s.width >= 0 && s.height >= 0 && s.storedWidth >= 0 && s.storedHeight >= 0 &&
           s.bytesPerPixel > 0 && tint.perPixel >= 0 && tint.perColumn >= 0 && tint.fixed >= 0 &&
           !__builtin_mul_overflow(s.width, s.height, &pixels) &&
           !__builtin_mul_overflow(s.storedWidth, s.storedHeight, &stored) &&
           !__builtin_mul_overflow(stored, s.bytesPerPixel, &raster) &&
           !__builtin_mul_overflow(pixels, tint.perPixel, &perPixel) &&
           !__builtin_mul_overflow(s.width, tint.perColumn, &perColumn) &&
           !__builtin_add_overflow(raster, perPixel, &total) &&
           !__builtin_add_overflow(total, perColumn, &total) &&
           !__builtin_add_overflow(total, tint.fixed, &total);
}

// held reads from /proc/self/status the bytes of the process's address space and of its
// data, the sizes its address-space and data-size limits bound; 0 where it cannot tell.
struct Held {
    uint64_t addressSpace = 0;
    uint64_t data = 0;
};
Held held() {
    Held h;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        uint64_t kibibytes = 0;
        if (!(fields >> name >> kibibytes)) continue;
        if (name == "VmSize:") h.addressSpace = kibibytes << 10;
        if (name == "VmData:") h.data = kibibytes << 10;
    }
    return h;
}

// roomUnderLimits is what the address-space and data-size limits leave beside what the
// process holds already, the largest uint64_t when neither is set.
uint64_t roomUnderLimits() {
    uint64_t room = std::numeric_limits<uint64_t>::max();
    Held h;
    bool read = false;
    for (auto [resource, used] :
         {std::pair{RLIMIT_AS, &Held::addressSpace}, std::pair{RLIMIT_DATA, &Held::data}}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
        if (!read) h = held(), read = true;
        uint64_t usedBytes = h.*used;
        room =
            std::min<uint64_t>(room, limit.rlim_cur > usedBytes ? limit.rlim_cur - usedBytes : 0);
    }
    return room;
}

}  // namespace

uint64_t usableMemory() {
    uint64_t usable = availableMemory("/");
    if (usable == std::numeric_limits<uint64_t>::max()) {
        long pages = ::sysconf(_SC_PHYS_PAGES);
        long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) usable = uint64_t(pages) * uint64_t(pageSize);
    }
    return std::min(usable, roomUnderLimits());
}

Result<void> checkRasterSize(const RasterSize& size, const TintMemory& tint, uint64_t usable) {
    int64_t total = 0;
    if (!bytesNeeded(size, tint, total))
        return fail("image too large: " + dimensions(size.width, size.height));
    if (static_cast<uint64_t>(total) > usable) {
        return fail("image too large: " + dimensions(size.width, size.height) + " needs " +
                    mebibytes(uint64_t(total), true) + " of memory to tint, more than the " +
                    mebibytes(usable, false) + " this process can use");
    }
    return {};
}

}  // namespace walltint
