#pragma once

#include <cstdint>
#include <string>

namespace walltint {

// availableMemory is how many more bytes the system will give this process, as the /proc
// and /sys below root tell it ("/" on a running system): the tightest of MemAvailable in
// proc/meminfo and, for the process's memory cgroup and each of its ancestors, its limit less
// what the cgroup already uses (memory.max and memory.current under cgroup v2,
// memory.limit_in_bytes and memory.usage_in_bytes under v1) but for the page cache that the
// kernel would reclaim (active_file and inactive_file of memory.stat, total_ ones under v1).
// A file that is missing or says "max" sets no bound; with none at all it is the largest
// uint64_t.
uint64_t availableMemory(const std::string& root);

}  // namespace walltint
