#include "sys/memory_limit.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "sys/pages.hpp"

namespace walltint {
namespace {

constexpr uint64_t unbounded = std::numeric_limits<uint64_t>::max();

// number reads the one decimal number that a cgroup file holds; "max" or anything else
// that is not a number gives none.
std::optional<uint64_t> number(const std::string& path) {
    std::ifstream in(path);
    uint64_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// memInfoAvailable reads the MemAvailable line of meminfo, given in KiB.
std::optional<uint64_t> memInfoAvailable(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        uint64_t kibibytes = 0;
        if (fields >> name >> kibibytes && name == "MemAvailable:") return kibibytes * 1024;
    }
    return std::nullopt;
}

// pageCache reads from a memory.stat file the page cache on the kernel's reclaim lists, which
// it frees before an allocation fails: active_file and inactive_file, each name after prefix.
// Shared memory and tmpfs files are no page cache there; they stay counted as used.
uint64_t pageCache(const std::string& path, std::string_view prefix) {
    std::ifstream in(path);
    uint64_t cache = 0;
    std::string name;
    for (uint64_t value = 0; in >> name >> value;) {
        if (name.starts_with(prefix)) {
            std::string_view counter = std::string_view(name).substr(prefix.size());
            if (counter == "active_file" || counter == "inactive_file") cache += value;
        }
    }
    return cache;
}

// Hierarchy is one cgroup hierarchy that holds the memory controller: where it is
// mounted, the process's cgroup in it, the names of its limit and usage files, and the
// prefix of memory.stat's counters for the cgroup with its descendants, as the usage counts.
struct Hierarchy {
    std::string mount;
    std::string cgroup;  // "/" or "/a/b"
    std::string_view limitFile;
    std::string_view usageFile;
    std::string_view statPrefix;
};

// memoryHierarchy finds the process's memory cgroup in proc/self/cgroup, whose lines read
// "ID:CONTROLLERS:PATH". A v1 hierarchy names the memory controller; the one v2 hierarchy
// has ID 0 and no controllers. v1 takes precedence, as the kernel then keeps the memory
// controller there.
std::optional<Hierarchy> memoryHierarchy(const std::string& root) {
    std::ifstream in(root + "/proc/self/cgroup");
    std::optional<Hierarchy> found;
    for (std::string line; std::getline(in, line);) {
        std::size_t first = line.find(':');
        std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        std::string id = line.substr(0, first);
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string cgroup = line.substr(second + 1);
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            if (name == "memory") {
                return Hierarchy{root + "/sys/fs/cgroup/memory", cgroup, "memory.limit_in_bytes",
                                 "memory.usage_in_bytes", "total_"};
            }
        }
        if (id == "0" && controllers.empty())
            found = Hierarchy{root + "/sys/fs/cgroup", cgroup, "memory.max", "memory.current", ""};
    }
    return found;
}

// cgroupAvailable is the least that any cgroup from the process's own up to the
// hierarchy's root has left under its limit; its usage includes the page cache of every file
// read, which the kernel reclaims rather than fail, so that does not count as used.
uint64_t cgroupAvailable(const Hierarchy& h) {
    uint64_t available = unbounded;
    for (std::string cgroup = h.cgroup;;) {
        std::string dir = h.mount + (cgroup == "/" ? "" : cgroup) + "/";
        if (auto limit = number(dir + std::string(h.limitFile))) {
            uint64_t used = number(dir + std::string(h.usageFile)).value_or(0);
            used -= std::min(used, pageCache(dir + "memory.stat", h.statPrefix));
            available = std::min(available, *limit > used ? *limit - used : 0);
        }
        std::size_t slash = cgroup.rfind('/');
        if (slash == std::string::npos || cgroup == "/") return available;
        cgroup = slash == 0 ? "/" : cgroup.substr(0, slash);
    }
}

// Held is what the process holds of the sizes that its address-space and data-size limits
// bound, as /proc/self/status tells them; 0 where it cannot tell.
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

}  // namespace

uint64_t availableMemory(const std::string& root) {
    uint64_t available = memInfoAvailable(root + "/proc/meminfo").value_or(unbounded);
    if (auto hierarchy = memoryHierarchy(root))
        available = std::min(available, cgroupAvailable(*hierarchy));
    return available;
}

uint64_t roomUnderLimits() {
    uint64_t room = unbounded;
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

uint64_t usableMemory() {
    uint64_t usable = availableMemory("/");
    if (usable == std::numeric_limits<uint64_t>::max()) {
        long pages = ::sysconf(_SC_PHYS_PAGES);
        if (pages > 0) usable = uint64_t(pages) * pageBytes();
    }
    return std::min(usable, roomUnderLimits());
}

}  // namespace walltint
