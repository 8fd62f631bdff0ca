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

// roomUnderLimits is what the process's address-space and data-size limits leave beside what
// it holds already (its address space against the one, its data against the other), the
// largest uint64_t when neither is set.
uint64_t roomUnderLimits();

// usableMemory is how many more bytes this process can get: the tighter of roomUnderLimits
// and availableMemory, which knows the system's and the cgroups' memory; the machine's
// physical memory when the system tells nothing.
uint64_t usableMemory();

}  // namespace walltint
