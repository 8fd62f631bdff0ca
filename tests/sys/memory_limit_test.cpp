/*
 * Checks two figures for the memory a process can still get. The first test builds a small root
 * directory out of the proc and cgroup files a case lists and passes it to availableMemory, so the
 * expected bytes depend on the case alone and not on the machine. The second lowers a real limit
 * of the test process around one call of usableMemory and puts it back before the result is
 * compared.
 */
#include "sys/memory_limit.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "support/emulation.hpp"
#include "support/temp_dir.hpp"

namespace walltint {
namespace {

constexpr uint64_t MiB = 1 << 20;
// The answer expected when no file gives a bound; no real amount of memory in the cases can be
// mistaken for it.
constexpr uint64_t unbounded = std::numeric_limits<uint64_t>::max();

// A kB here is 1024 bytes, so 8192000 kB is 8000 MiB. The other fields differ from it (MemTotal
// gives 24000 MiB, MemFree 1000 MiB), so reading the wrong one fails the cases.
const std::string meminfo =
    "MemTotal:       24576000 kB\n"
    "MemFree:         1024000 kB\n"
    "MemAvailable:    8192000 kB\n"  // 8000 MiB
    "Buffers:           40960 kB\n";

struct Case {
    const char* name;
    // Paths have no leading slash because they are joined to the temporary root. A file left out
    // of the map does not exist for that case.
    std::map<std::string, std::string> files;  // path below the root: content
    uint64_t available;
};

// A cgroup leaves its limit less its usage, and the smallest remainder up the tree counts. In the
// tighter ancestor case the own cgroup says max, while the parent leaves 1024 - 800 = 224 MiB,
// well below the 8000 MiB of meminfo.
TEST(MemoryLimit, TightestOfMemAvailableAndEveryCgroupUpToTheRoot) {
    const std::string v2 = "sys/fs/cgroup/user.slice/app.slice/";
    const std::string v1 = "sys/fs/cgroup/memory/user.slice/app.slice/";
    // The page cache cases tell the right fields from similar ones. For v2, active_file and
    // inactive_file are 768 + 256 = 1024 MiB of the 1536 MiB usage, so 512 are held and 2048 - 512
    // = 1536 remain; subtracting file instead would leave 1792. For v1 the total_ fields count:
    // 3072 - 2048 = 1024 held of 4096. Both subtractions stop at zero: usage above the limit
    // leaves 0, and cache above the usage leaves the whole limit.
    const Case cases[] = {
        {"nothing known", {}, unbounded},
        {"meminfo alone", {{"proc/meminfo", meminfo}}, 8000 * MiB},
        {"v2 own limit less its usage",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/user.slice/app.slice\n"},
          {v2 + "memory.max", "2147483648\n"},
          {v2 + "memory.current", "536870912\n"}},
         1536 * MiB},
        {"v2 tighter ancestor",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/user.slice/app.slice\n"},
          {v2 + "memory.max", "max\n"},
          {v2 + "memory.current", "104857600\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.current", "838860800\n"}},
         224 * MiB},
        {"v2 usage beyond its limit",
         {{"proc/self/cgroup", "0::/user.slice/app.slice\n"},
          {v2 + "memory.max", "1048576\n"},
          {v2 + "memory.current", "2097152\n"}},
         0},
        {"v2 unlimited everywhere",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/user.slice/app.slice\n"},
          {v2 + "memory.max", "max\n"},
          {v2 + "memory.current", "104857600\n"}},
         8000 * MiB},
        {"v2 limit above MemAvailable",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", "17179869184\n"}},
         8000 * MiB},
        {"v2 files missing",
         {{"proc/meminfo", meminfo}, {"proc/self/cgroup", "0::/user.slice/app.slice\n"}},
         8000 * MiB},
        {"v2 limit without usage",
         {{"proc/self/cgroup", "0::/user.slice/app.slice\n"}, {v2 + "memory.max", "3145728\n"}},
         3 * MiB},
        // The usage counts the page cache of every file read, which the kernel reclaims
        // rather than fail an allocation; a tmpfs file's pages (in file, not on the file
        // lists) it cannot.
        {"v2 page cache not counted as used",
         {{"proc/self/cgroup", "0::/user.slice/app.slice\n"},
          {v2 + "memory.max", "2147483648\n"},
          {v2 + "memory.current", "1610612736\n"},
          {v2 + "memory.stat",
           "anon 268435456\nfile 1342177280\nshmem 268435456\nactive_anon 536870912\n"
           "inactive_anon 0\nactive_file 805306368\ninactive_file 268435456\n"}},
         1536 * MiB},
        {"v2 page cache of an ancestor",
         {{"proc/self/cgroup", "0::/user.slice/app.slice\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.current", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.stat", "active_file 104857600\ninactive_file 0\n"}},
         100 * MiB},
        {"v2 page cache above the usage",
         {{"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", "1048576\n"},
          {"sys/fs/cgroup/memory.current", "524288\n"},
          {"sys/fs/cgroup/memory.stat", "active_file 1048576\ninactive_file 1048576\n"}},
         1 * MiB},
        {"v1 memory controller",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup",
           "12:cpu,cpuacct:/user.slice\n4:memory:/user.slice/app.slice\n0::/user.slice\n"},
          {v1 + "memory.limit_in_bytes", "4294967296\n"},
          {v1 + "memory.usage_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          // The v2 files of a hybrid system do not count while v1 holds the controller.
          {"sys/fs/cgroup/user.slice/memory.max", "1048576\n"}},
         3072 * MiB},
        {"v1 page cache of the cgroup with its descendants",
         {{"proc/self/cgroup", "4:memory:/user.slice/app.slice\n"},
          {v1 + "memory.limit_in_bytes", "4294967296\n"},
          {v1 + "memory.usage_in_bytes", "3221225472\n"},
          {v1 + "memory.stat",
           "cache 104857600\nactive_file 52428800\ninactive_file 52428800\n"
           "total_cache 2147483648\ntotal_active_file 1073741824\n"
           "total_inactive_file 1073741824\n"}},
         3072 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case keeps one case's cgroup files from bounding the next.
        test::TempDir root;
        for (const auto& [path, content] : c.files) {
            std::filesystem::create_directories(std::filesystem::path(root / path).parent_path());
            root.write(path, content);
        }
        EXPECT_EQ(availableMemory(root.path()), c.available);
    }
}

// A data-size limit bounds what the process can get, less what it holds already; so does an
// address-space limit. Nothing allocates while the limit is in force.
TEST(MemoryLimit, ResourceLimitsBoundTheProcessBesideWhatItHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes more than any limit would allow";
#endif
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " keeps the resource limits to itself: the program's setrlimit does "
                        "not change them";
    constexpr rlim_t oneGiB = rlim_t{1} << 30;
    for (int resource : {RLIMIT_DATA, RLIMIT_AS}) {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(resource, &saved), 0);
        // An unlimited resource is the largest rlim_t and passes this check. The skip ends the
        // whole test, including a resource still to come.
        if (saved.rlim_cur < 4 * oneGiB) GTEST_SKIP() << "less than 4 GiB to work with";
        rlimit limited = saved;
        // Only the soft limit changes. The hard limit stays as it was, so the saved value can be
        // restored without privileges.
        limited.rlim_cur = 4 * oneGiB;
        ASSERT_EQ(::setrlimit(resource, &limited), 0);
        const uint64_t lowered = usableMemory();
        ASSERT_EQ(::setrlimit(resource, &saved), 0);
        // The result must lie strictly below the limit, since the process already holds some
        // memory, and above 3 GiB, which presumes that it holds less than 1 GiB.
        EXPECT_LT(lowered, 4 * oneGiB) << resource;
        EXPECT_GT(lowered, 3 * oneGiB) << resource;
    }
}

}  // namespace
}  // namespace walltint
