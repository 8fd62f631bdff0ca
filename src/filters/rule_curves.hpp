#pragma once

// The per-channel curves of Contrast and Gamma: functions of one value, worked out for eight
// values at a time where there are lanes.

#include "filters/lanes.hpp"
#include "filters/utils.hpp"

namespace walltint {

// ContrastCurve is the curve of Contrast for p from 0 to 2: the values move away from one
// half by the factor p when flattening (p up to 1) and 1 / (2 - p) when steepening, and at
// p = 2 the curve is a step at one half. It is worked out for eight values at a time where
// there are lanes.
class ContrastCurve {
public:
    explicit ContrastCurve(float p) : step(p >= 2), slope(p <= 1 ? p : p < 2 ? 1 / (2 - p) : 0) {}

    float operator()(float x) const {
        if (!step) return 0.5f + (x - 0.5f) * slope;
        return x < 0.5f ? 0.0f : 1.0f;
    }
#if WALLTINT_LANES
    WALLTINT_LANES_TARGET __m256 operator()(__m256 x) const {
        const __m256 half = _mm256_set1_ps(0.5f);
        if (!step)
            return _mm256_add_ps(half,
                                 _mm256_mul_ps(_mm256_sub_ps(x, half), _mm256_set1_ps(slope)));
        return lanes::select(_mm256_cmp_ps(x, half, _CMP_LT_OQ), _mm256_setzero_ps(),
                             _mm256_set1_ps(1));
    }
#endif

private:
    bool step;
    float slope;
};

// GammaCurve is the curve of Gamma: every value raised to the power e.
struct GammaCurve {
    float e = 1;

    float operator()(float x) const { return powf32(x, e); }
};

}  // namespace walltint
