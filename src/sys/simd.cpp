/*
 * Combines a processor check, made once, with a switch that may flip between calls.
 */
#include "sys/simd.hpp"

#include <atomic>

namespace walltint {

namespace {
std::atomic<bool> plainOnly{false};
}

bool lanesAvailable() {
#if WALLTINT_LANES
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // Relaxed order suffices, as the flag publishes no other data.
    return avx2 && !plainOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void forcePlainPaths(bool on) {
    plainOnly.store(on, std::memory_order_relaxed);
}

bool plainPathsForced() {
    return plainOnly.load(std::memory_order_relaxed);
}

}  // namespace walltint
