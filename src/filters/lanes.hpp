#pragma once

// The vocabulary of the eight-lane AVX2 twins: the Lanes of eight pixels, the target every
// such function is built for, and the float helpers the rules and kernels share, each the
// twin of a scalar helper with the same IEEE operation. Callers ask lanesAvailable first;
// where WALLTINT_LANES is 0 none of it exists and the plain twins draw everything.

#include "sys/simd.hpp"

#if WALLTINT_LANES
#include <immintrin.h>
#endif

namespace walltint {

#if WALLTINT_LANES

#define WALLTINT_LANES_TARGET [[gnu::target("avx2")]]

// Lanes are the red, green and blue of eight pixels, one pixel a lane.
struct Lanes {
    __m256 r;
    __m256 g;
    __m256 b;
};

namespace lanes {

// maxf32 and minf32 of every lane: vmaxps and vminps give their first operand when it
// compares greater (smaller), else the second, a NaN first operand included, as the scalar
// helpers do.
WALLTINT_LANES_TARGET inline __m256 maxf32(__m256 x, __m256 y) {
    return _mm256_max_ps(x, y);
}
WALLTINT_LANES_TARGET inline __m256 minf32(__m256 x, __m256 y) {
    return _mm256_min_ps(x, y);
}

// select is a where c holds, else b, lane by lane: the twin of selectf32.
WALLTINT_LANES_TARGET inline __m256 select(__m256 c, __m256 a, __m256 b) {
    return _mm256_blendv_ps(b, a, c);
}

}  // namespace lanes

#endif

}  // namespace walltint
