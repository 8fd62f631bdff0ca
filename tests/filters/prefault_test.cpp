#include "filters/prefault.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "support/emulation.hpp"
#include "sys/heap.hpp"

namespace walltint {

namespace {

// Large blocks come from mappings of their own, so each test's block is fresh memory, not
// heap pages an earlier one touched.
class Prefaulter : public testing::Test {
protected:
    static void SetUpTestSuite() { returnLargeBlocksOnFree(); }
};

// Faulting pages in ahead leaves every byte as it was, whether the page was touched before or
// not, for any cut of the rows into bands.
TEST_F(Prefaulter, LeavesTheBytesAlone) {
    constexpr std::size_t size = std::size_t{24} << 20;  // twelve huge pages
    constexpr int64_t rows = 3000;                       // not a divisor of the size
    for (int64_t bands : {1, 4, 15, 5000}) {
        Bytes block(size);
        // Every third page holds a pattern; the others are fresh.
        for (std::size_t i = 0; i < size; i += 3 * 4096)
            block[i + 7] = static_cast<uint8_t>(i >> 12);
        { walltint::Prefaulter prefaulter(block, rows, bands); }
        for (std::size_t i = 0; i < size; ++i) {
            uint8_t expected = i % (3 * 4096) == 7 ? static_cast<uint8_t>((i - 7) >> 12) : 0;
            ASSERT_EQ(block[i], expected) << "bands " << bands << " byte " << i;
        }
    }
}

// Every whole page of a fresh block is there once the prefaulter is done.
TEST_F(Prefaulter, FaultsInEveryPage) {
    if (const char* emulator = test::emulator())
        GTEST_SKIP() << emulator
                     << " answers madvise without passing it on, so nothing "
                        "faults the pages in";
    constexpr std::size_t page = 4096;
    Bytes block(std::size_t{20} << 20);
    { walltint::Prefaulter prefaulter(block, 1080, 4); }
    auto first = (reinterpret_cast<std::uintptr_t>(block.data()) + page - 1) & ~(page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(block.data()) + block.size()) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
    for (std::size_t i = 0; i < resident.size(); ++i) ASSERT_TRUE(resident[i] & 1) << "page " << i;
}

}  // namespace
}  // namespace walltint
