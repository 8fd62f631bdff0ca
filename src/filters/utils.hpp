#pragma once

// Helpers of the filter engine: the float helpers of the colour arithmetic, the split of
// rows into bands and their parallel drawing, and the chain's temporaries.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "raster/raster.hpp"

namespace walltint {

// minf32 is x when x < y, else y: a NaN x gives y.
inline float minf32(float x, float y) {
    return x < y ? x : y;
}

// maxf32 is x when x > y, else y: a NaN x gives y.
inline float maxf32(float x, float y) {
    return x > y ? x : y;
}

// selectf32 is a when c holds, else b, chosen by bit masks. With a plain ?: the compiler may
// move the arithmetic of each candidate into a branch of its own, and since float arithmetic
// can trap it will not turn that branch back into a select: the loop around it then stays
// scalar. Both candidates here are computed, so a row of them vectorises.
inline float selectf32(bool c, float a, float b) {
    uint32_t mask = -static_cast<uint32_t>(c);
    return std::bit_cast<float>((mask & std::bit_cast<uint32_t>(a)) |
                                (~mask & std::bit_cast<uint32_t>(b)));
}

// powf32 is x to the power y, computed in double precision and rounded once to float.
inline float powf32(float x, float y) {
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

// splitRange cuts [start, stop) into at most n contiguous bands, the first count mod n of
// them one row longer, and calls fn(first, end) for each in ascending order on the calling
// thread. An empty range calls nothing; n below 1 acts as 1.
template <class Fn>
void splitRange(int64_t start, int64_t stop, int64_t n, Fn&& fn) {
    int64_t count = stop - start;
    if (count <= 0) return;
    if (n <= 0) n = 1;
    if (n > count) n = count;
    int64_t div = count / n;
    int64_t mod = count % n;
    for (int64_t i = 0; i < n; ++i) {
        fn(start + i * div + std::min(i, mod), start + (i + 1) * div + std::min(i + 1, mod));
    }
}

// availableProcessors is the number of processors this process may run on (its CPU
// affinity), at least 1.
int64_t availableProcessors();

// maxBands is the most bands parallelize cuts a range into: 1 when enabled is false, else
// one per available processor.
int64_t maxBands(bool enabled);

// parallelize runs fn(first, end) over the bands splitRange cuts [start, stop) into, at
// most maxBands(enabled) of them. Each band runs on a new worker thread of its own, on a stack
// lent for the call (StackLease), so that starting it maps no memory; the call returns when
// all of them have finished and are joined, so their writes are visible to the caller. An
// empty range starts no worker. A worker that cannot be started, for want of threads or of
// memory, leaves its band to the calling thread.
void parallelize(bool enabled, int64_t start, int64_t stop,
                 const std::function<void(int64_t, int64_t)>& fn);

// parallelizeBands is parallelize cutting [start, stop) into at most bands bands.
void parallelizeBands(int64_t bands, int64_t start, int64_t stop,
                      const std::function<void(int64_t, int64_t)>& fn);

// createTempImage is a transparent black StraightRGBA64Image with bounds r: the kind of every
// image between two filters of a chain.
std::unique_ptr<StraightRGBA64Image> createTempImage(Rect r);

}  // namespace walltint
