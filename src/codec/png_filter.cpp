#include "codec/png_filter.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "sys/simd.hpp"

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
    switch (best) {
        case none:
            return writeFiltered<none, Bpp>(cur, prev, n, out);
        case sub:
            return writeFiltered<sub, Bpp>(cur, prev, n, out);
        case up:
            return writeFiltered<up, Bpp>(cur, prev, n, out);
        case average:
            return writeFiltered<average, Bpp>(cur, prev, n, out);
        case paeth:
            return writeFiltered<paeth, Bpp>(cur, prev, n, out);
    }
}

template <int Bpp>
inline void filterImage(const RGBAImage& img, uint8_t* out) {
    const int64_t width = img.rect.dx();
    const std::size_t n = static_cast<std::size_t>(width) * Bpp;
    std::vector<uint8_t> rowA(Bpp + n), rowB(Bpp + n);  // the first "above" is zeros
    uint8_t* cur = rowA.data() + Bpp;
    uint8_t* prev = rowB.data() + Bpp;
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y, out += 1 + n) {
        readRow<Bpp>(img.pix.data() + img.pixOffset(img.rect.Min.X, y), width, cur);
        filterRow<Bpp>(cur, prev, n, out);
        std::swap(cur, prev);
    }
}

// Integer work gives the same bytes at every vector width, so the row filters also come in
// a build for processors with AVX2, picked when the program loads. Only code inlined into a
// clone is built for its processor, so everything the clones call is inlined (flatten).
WALLTINT_AVX2_CLONES [[gnu::flatten]] void filterOpaque(const RGBAImage& img, uint8_t* out) {
    filterImage<3>(img, out);
}

WALLTINT_AVX2_CLONES [[gnu::flatten]] void filterTranslucent(const RGBAImage& img, uint8_t* out) {
    filterImage<4>(img, out);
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
        filterOpaque(img, rows.bytes.data());
    else
        filterTranslucent(img, rows.bytes.data());
    return rows;
}

}  // namespace walltint
