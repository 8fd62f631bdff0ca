#pragma once

// Where the engine's x86-64 fast paths are built, and whether they run.
//
// WALLTINT_LANES is 1 where the eight-lane AVX2 twins are compiled: on x86-64, unless the
// build turns them off (cmake -DWALLTINT_LANES=OFF), so that every machine can run and test
// the plain twins alone. Everything x86-only sits behind it.
#if defined(__x86_64__) && !defined(WALLTINT_NO_LANES)
#define WALLTINT_LANES 1
#else
#define WALLTINT_LANES 0
#endif

// WALLTINT_AVX2_CLONES builds a hot loop twice, plain and for AVX2, and the loader picks the
// one the processor runs. Float operations stay the same IEEE operations in the same order,
// so both give identical bytes. GCC only: clang's clones lose the inline functions they call.
// Not under ThreadSanitizer either, whose runtime is not up yet when the loader picks.
#if !WALLTINT_LANES || defined(__clang__) || defined(__SANITIZE_THREAD__)
#define WALLTINT_AVX2_CLONES
#else
#define WALLTINT_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace walltint {

// lanesAvailable tells whether the eight-lane twins run here: built in, on a processor with
// AVX2, and not turned off by forcePlainPaths.
bool lanesAvailable();

// forcePlainPaths(true) makes lanesAvailable answer false, and plainPathsForced true, from
// then on: every draw takes its plain path, so that tests can hold each fast path against its
// plain twin on the same machine.
void forcePlainPaths(bool on);

// plainPathsForced tells whether forcePlainPaths(true) is in force.
bool plainPathsForced();

}  // namespace walltint
