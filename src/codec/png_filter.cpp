#include "codec/png_filter.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "sys/simd.hpp"

#if WALLTINT_LANES
#include <immintrin.h>
#endif

namespace walltint {
namespace {

enum RowFilter : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

bool opaque(const RGBAImage& img) {
    const int64_t width = img.rect.dx();
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y) {
        const uint8_t* p = img.pix.data() + img.pixOffset(img.rect.Min.X, y);
        // A row at a time, without an exit inside the row, so that the loop vectorises.
        uint8_t all = 255;
        for (int64_t x = 0; x < width; ++x) all &= p[4 * x + 3];
        if (all != 255) return false;
    }
    return true;
}

// straightByte undoes the premultiplication of colour byte c by alpha a (0 < a < 255).
// A colour above its alpha never comes from premultiplying, but the engine clamps every
// sample on its own and can store one; it saturates at 255 instead of wrapping around.
uint8_t straightByte(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>(std::min(c * 65535u / (a * 256u), 255u));
}

// The rows read from the image and the one above are kept with a pixel of zeros in front,
// so that every filter finds a left neighbour of 0 at the row's start without a branch.
template <int Bpp>
void readRow(const uint8_t* src, int64_t width, uint8_t* row) {
    for (int64_t x = 0; x < width; ++x, src += 4, row += Bpp) {
        if constexpr (Bpp == 3) {
            // Byte by byte, which the compiler turns into vector shuffles.
            row[0] = src[0], row[1] = src[1], row[2] = src[2];
        } else if (uint8_t a = src[3]; a == 255) {
            row[0] = src[0], row[1] = src[1], row[2] = src[2], row[3] = a;
        } else if (a == 0) {
            std::fill_n(row, 4, 0);
        } else {
            for (int i = 0; i < 3; ++i) row[i] = straightByte(src[i], a);
            row[3] = a;
        }
    }
}

uint8_t paethPredictor(uint8_t a, uint8_t b, uint8_t c) {
    // In 16 bits, which hold every distance, so that a vector holds as many lanes as it can;
    // the third distance is |a + b - 2c|, the sum of the other two before their signs go.
    int16_t toA = static_cast<int16_t>(b - c);
    int16_t toB = static_cast<int16_t>(a - c);
    int16_t pa = static_cast<int16_t>(toA < 0 ? -toA : toA);
    int16_t pb = static_cast<int16_t>(toB < 0 ? -toB : toB);
    int16_t sum = static_cast<int16_t>(toA + toB);
    int16_t pc = static_cast<int16_t>(sum < 0 ? -sum : sum);
    // Selects rather than branches, so that the trial loops vectorise.
    uint8_t bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// filtered is byte i of the row cur filtered by F, with prev the row above.
// The left neighbours are read through pointers moved back a pixel, into the zeros in
// front of each row: an index i - Bpp would wrap around as an unsigned number first.
template <RowFilter F, int Bpp>
uint8_t filtered(const uint8_t* cur, const uint8_t* prev, std::size_t i) {
    const uint8_t* curLeft = cur - Bpp;
    const uint8_t* prevLeft = prev - Bpp;
    uint8_t x = cur[i];
    if constexpr (F == none) return x;
    if constexpr (F == sub) return static_cast<uint8_t>(x - curLeft[i]);
    if constexpr (F == up) return static_cast<uint8_t>(x - prev[i]);
    if constexpr (F == average) return static_cast<uint8_t>(x - ((curLeft[i] + prev[i]) >> 1));
    if constexpr (F == paeth)
        return static_cast<uint8_t>(x - paethPredictor(curLeft[i], prev[i], prevLeft[i]));
}

// magnitude is the byte read as a signed byte, without its sign: 0 to 127 as they are,
// 128 to 255 as 256 minus the byte.
uint8_t magnitude(uint8_t b) {
    return std::min(b, static_cast<uint8_t>(-b));
}

// trialSum adds up the magnitudes of the row filtered by F, stopping once the sum reaches
// limit: a sum only grows, so it can no longer beat the filter that set the limit. The
// check runs once a block, which keeps the inner loop free of branches.
template <RowFilter F, int Bpp>
uint64_t trialSum(const uint8_t* cur, const uint8_t* prev, std::size_t n, uint64_t limit) {
    constexpr std::size_t block = 256;  // 256 magnitudes of at most 128 fit in 16 bits
    uint64_t sum = 0;
    for (std::size_t start = 0; start < n && sum < limit; start += block) {
        std::size_t end = std::min(n, start + block);
        uint16_t part = 0;
        for (std::size_t i = start; i < end; ++i)
            part = static_cast<uint16_t>(part + magnitude(filtered<F, Bpp>(cur, prev, i)));
        sum += part;
    }
    return sum;
}

template <RowFilter F, int Bpp>
void tryFilter(const uint8_t* cur, const uint8_t* prev, std::size_t n, RowFilter& best,
               uint64_t& bestSum) {
    uint64_t sum = trialSum<F, Bpp>(cur, prev, n, bestSum);
    if (sum < bestSum) {
        best = F;
        bestSum = sum;
    }
}

template <RowFilter F, int Bpp>
void writeFiltered(const uint8_t* cur, const uint8_t* prev, std::size_t n, uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = filtered<F, Bpp>(cur, prev, i);
}

// byFilter calls fn with f as a compile-time constant, so that each filter's loop is built for
// that filter alone.
template <class Fn>
decltype(auto) byFilter(RowFilter f, Fn&& fn) {
    switch (f) {
        case none:
            return fn(std::integral_constant<RowFilter, none>{});
        case sub:
            return fn(std::integral_constant<RowFilter, sub>{});
        case up:
            return fn(std::integral_constant<RowFilter, up>{});
        case average:
            return fn(std::integral_constant<RowFilter, average>{});
        case paeth:
            return fn(std::integral_constant<RowFilter, paeth>{});
    }
    std::unreachable();
}

// writeRest writes bytes [from, n) of the row cur filtered by f to out.
template <int Bpp>
void writeRest(RowFilter f, const uint8_t* cur, const uint8_t* prev, std::size_t from,
               std::size_t n, uint8_t* out) {
    byFilter(f, [&](auto filter) {
        writeFiltered<filter(), Bpp>(cur + from, prev + from, n - from, out + from);
    });
}

// filterRow writes the filter-type byte and the filtered bytes of the row cur to out.
template <int Bpp>
void filterRow(const uint8_t* cur, const uint8_t* prev, std::size_t n, uint8_t* out) {
    RowFilter best = up;
    uint64_t bestSum = trialSum<up, Bpp>(cur, prev, n, std::numeric_limits<uint64_t>::max());
    tryFilter<paeth, Bpp>(cur, prev, n, best, bestSum);
    tryFilter<none, Bpp>(cur, prev, n, best, bestSum);
    tryFilter<sub, Bpp>(cur, prev, n, best, bestSum);
    tryFilter<average, Bpp>(cur, prev, n, best, bestSum);

    *out++ = best;
    writeRest<Bpp>(best, cur, prev, 0, n, out);
}

#if WALLTINT_LANES
namespace lanes {

// The five filters over 32 bytes at a time, in 8-bit lanes: the same integer work as the plain
// code, so the same bytes. Their sums of magnitudes are taken over the whole row at once;
// where the plain code stops a sum early, the sum can no longer win, so the choice is the same.
#define WALLTINT_ROW_LANES [[gnu::target("avx2"), gnu::always_inline]] inline

// Window is 32 bytes of the row, its left neighbours and those of the row above.
struct Window {
    __m256i x, left, up, upLeft;
};

WALLTINT_ROW_LANES __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

WALLTINT_ROW_LANES Window window(const uint8_t* cur, const uint8_t* prev, std::size_t i, int bpp) {
    return {load(cur + i), load(cur + i - bpp), load(prev + i), load(prev + i - bpp)};
}

// lessEqual is a mask of the lanes where a <= b, unsigned.
WALLTINT_ROW_LANES __m256i lessEqual(__m256i a, __m256i b) {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(a, b), a);
}

WALLTINT_ROW_LANES __m256i absoluteDifference(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_max_epu8(a, b), _mm256_min_epu8(a, b));
}

// paethPredictor is the plain predictor of a, b, c. Its distances |b - c| and |a - c| fit a
// byte; the third, |a + b - 2c|, is their sum where b - c and a - c have the same sign and
// the difference of the two otherwise. A sum past 255 saturates there, and every comparison
// with it comes out as with the true sum, which is larger than either of the other two.
WALLTINT_ROW_LANES __m256i paethPredictor(__m256i a, __m256i b, __m256i c) {
    __m256i pa = absoluteDifference(b, c);
    __m256i pb = absoluteDifference(a, c);
    // Where b = c or a = c one distance is 0, and both forms of the third give the other.
    __m256i sameSign = _mm256_cmpeq_epi8(lessEqual(c, b), lessEqual(c, a));
    __m256i pc = _mm256_blendv_epi8(absoluteDifference(pa, pb), _mm256_adds_epu8(pa, pb), sameSign);
    __m256i takeA = _mm256_and_si256(lessEqual(pa, pb), lessEqual(pa, pc));
    __m256i bc = _mm256_blendv_epi8(c, b, lessEqual(pb, pc));
    return _mm256_blendv_epi8(bc, a, takeA);
}

// floorAverage is (a + b) >> 1; the processor's average rounds up.
WALLTINT_ROW_LANES __m256i floorAverage(__m256i a, __m256i b) {
    __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

WALLTINT_ROW_LANES __m256i filtered(RowFilter f, const Window& w) {
    switch (f) {
        case none:
            return w.x;
        case sub:
            return _mm256_sub_epi8(w.x, w.left);
        case up:
            return _mm256_sub_epi8(w.x, w.up);
        case average:
            return _mm256_sub_epi8(w.x, floorAverage(w.left, w.up));
        case paeth:
            break;
    }
    return _mm256_sub_epi8(w.x, paethPredictor(w.left, w.up, w.upLeft));
}

// magnitudes adds up the magnitudes of the 32 signed bytes v into four 64-bit lanes.
WALLTINT_ROW_LANES __m256i magnitudes(__m256i v) {
    __m256i magnitude = _mm256_min_epu8(v, _mm256_sub_epi8(_mm256_setzero_si256(), v));
    return _mm256_sad_epu8(magnitude, _mm256_setzero_si256());
}

WALLTINT_ROW_LANES uint64_t total(__m256i sums) {
    __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<uint64_t>(_mm_extract_epi64(half, 1));
}

// filterRow is the plain filterRow: the vectors take the row's first whole 32 bytes, the
// plain code the rest.
template <int Bpp>
[[gnu::target("avx2")]] void filterRow(const uint8_t* cur, const uint8_t* prev, std::size_t n,
                                       uint8_t* out) {
    constexpr RowFilter order[] = {up, paeth, none, sub, average};
    const std::size_t whole = n / 32 * 32;
    __m256i sums[5] = {};
    for (std::size_t i = 0; i < whole; i += 32) {
        Window w = window(cur, prev, i, Bpp);
        for (int k = 0; k < 5; ++k)
            sums[k] = _mm256_add_epi64(sums[k], magnitudes(filtered(order[k], w)));
    }
    RowFilter best = up;
    uint64_t bestSum = std::numeric_limits<uint64_t>::max();
    for (int k = 0; k < 5; ++k) {
        uint64_t sum =
            total(sums[k]) + byFilter(order[k], [&](auto filter) {
                return trialSum<filter(), Bpp>(cur + whole, prev + whole, n - whole, bestSum);
            });
        if (sum < bestSum) best = order[k], bestSum = sum;
    }

    *out++ = best;
    for (std::size_t i = 0; i < whole; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            filtered(best, window(cur, prev, i, Bpp)));
    writeRest<Bpp>(best, cur, prev, whole, n, out);
}

#undef WALLTINT_ROW_LANES

}  // namespace lanes
#endif

template <int Bpp>
inline void filterImage(const RGBAImage& img, uint8_t* out, bool withLanes) {
    const int64_t width = img.rect.dx();
    const std::size_t n = static_cast<std::size_t>(width) * Bpp;
    std::vector<uint8_t> rowA(Bpp + n), rowB(Bpp + n);  // the first "above" is zeros
    uint8_t* cur = rowA.data() + Bpp;
    uint8_t* prev = rowB.data() + Bpp;
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y, out += 1 + n) {
        readRow<Bpp>(img.pix.data() + img.pixOffset(img.rect.Min.X, y), width, cur);
#if WALLTINT_LANES
        if (withLanes)
            lanes::filterRow<Bpp>(cur, prev, n, out);
        else
#endif
            filterRow<Bpp>(cur, prev, n, out);
        std::swap(cur, prev);
    }
    (void)withLanes;
}

// Integer work gives the same bytes at every vector width, so the row filters also come in
// a build for processors with AVX2, picked when the program loads, and the row filters in
// lanes are picked where lanesAvailable says. Only code inlined into a clone is built for
// its processor, so everything the clones call is inlined (flatten).
WALLTINT_AVX2_CLONES [[gnu::flatten]] void filterOpaque(const RGBAImage& img, uint8_t* out,
                                                        bool withLanes) {
    filterImage<3>(img, out, withLanes);
}

WALLTINT_AVX2_CLONES [[gnu::flatten]] void filterTranslucent(const RGBAImage& img, uint8_t* out,
                                                             bool withLanes) {
    filterImage<4>(img, out, withLanes);
}

}  // namespace

FilteredRows filterRows(const RGBAImage& img, Bytes spare) {
    FilteredRows rows;
    rows.colorType = opaque(img) ? PngColorType::truecolor : PngColorType::truecolorAlpha;
    const int bpp = rows.colorType == PngColorType::truecolor ? 3 : 4;
    // No larger than the image's own samples plus a byte a row, so the product cannot overflow.
    // Every byte is written below, so memory that held something else serves as well.
    rows.bytes = Bytes::reuse(std::move(spare), static_cast<std::size_t>(img.rect.dy()) *
                                                    (1 + static_cast<std::size_t>(img.rect.dx()) *
                                                             static_cast<std::size_t>(bpp)));
    if (bpp == 3)
        filterOpaque(img, rows.bytes.data(), lanesAvailable());
    else
        filterTranslucent(img, rows.bytes.data(), lanesAvailable());
    return rows;
}

}  // namespace walltint
