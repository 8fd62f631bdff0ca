#pragma once

// WALLTINT_AVX2_CLONES builds a hot loop twice, plain and for AVX2, and the loader picks the
// one the processor runs. Float operations stay the same IEEE operations in the same order,
// so both give identical bytes. GCC only: clang's clones lose the inline functions they call.
// Not under ThreadSanitizer either, whose runtime is not up yet when the loader picks.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define WALLTINT_AVX2_CLONES
#else
#define WALLTINT_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
