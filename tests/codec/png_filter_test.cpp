#include "codec/png_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>

#include "sys/simd.hpp"

namespace walltint {
namespace {

// RowKind is how a row of the fixture is made: so that each of the five filters wins some
// rows (Up a repeated row, Sub a ramp, None zeros, Average and Paeth rows their predictor
// makes), and noise, where the sums lie close together.
enum class RowKind { noise, repeated, ramp, zeros, average, paeth };

uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// fixture is an opaque image of width pixels with rows of every kind; a translucent one has a
// first row of random alpha, which makes every row four bytes a pixel. The rows after it
// are opaque, so the bytes the filters see are the image's own.
RGBAImage fixture(int64_t width, bool translucent, unsigned seed) {
    const RowKind kinds[] = {RowKind::noise, RowKind::repeated, RowKind::ramp,
                             RowKind::zeros, RowKind::average,  RowKind::paeth,
                             RowKind::paeth, RowKind::ramp,     RowKind::average,
                             RowKind::noise, RowKind::zeros,    RowKind::repeated};
    const int64_t height = std::size(kinds);
    RGBAImage img(rect(0, 0, width, height));
    std::mt19937 random(seed);
    auto at = [&](int64_t x, int64_t y, int c) -> int {
        return x < 0 || y < 0 ? 0 : img.pix[static_cast<std::size_t>(img.pixOffset(x, y) + c)];
    };
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = img.pix.data() + img.pixOffset(x, y);
            for (int c = 0; c < 3; ++c) {
                int left = at(x - 1, y, c), up = at(x, y - 1, c), upLeft = at(x - 1, y - 1, c);
                switch (kinds[y]) {
                    case RowKind::noise:
                        p[c] = static_cast<uint8_t>(random());
                        break;
                    case RowKind::repeated:
                        p[c] = static_cast<uint8_t>(up);
                        break;
                    case RowKind::ramp:
                        p[c] = static_cast<uint8_t>(3 * x + c);
                        break;
                    case RowKind::zeros:
                        p[c] = 0;
                        break;
                    case RowKind::average:
                        p[c] = static_cast<uint8_t>((left + up) / 2 + random() % 2);
                        break;
                    case RowKind::paeth:
                        p[c] = paeth(left, up, upLeft);
                        break;
                }
            }
            p[3] = 255;
            if (translucent && y == 0) {
                p[3] = static_cast<uint8_t>(random() | 1);
                for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);  // premultiplied
            }
        }
    }
    return img;
}

// filtered is filterRows of img, by the plain code or by the lanes where the processor has them.
FilteredRows filtered(const RGBAImage& img, bool plain) {
    forcePlainPaths(plain);
    FilteredRows rows = filterRows(img);
    forcePlainPaths(false);
    return rows;
}

// For every width from 1 to 64 pixels, opaque and translucent, the lanes choose the filters
// the plain code chooses and write the same bytes; between them the fixtures have every
// filter chosen, so each filter's bytes are compared.
TEST(PngFilter, LanesGiveThePlainBytesForEveryFilterAndWidth) {
    if (!lanesAvailable()) GTEST_SKIP() << "this processor has no lanes: only the plain code runs";
    std::set<uint8_t> chosen;
    for (bool translucent : {false, true}) {
        for (int64_t width = 1; width <= 64; ++width) {
            SCOPED_TRACE((translucent ? "translucent, width " : "opaque, width ") +
                         std::to_string(width));
            RGBAImage img = fixture(width, translucent, static_cast<unsigned>(width));
            FilteredRows plain = filtered(img, true);
            FilteredRows lanes = filtered(img, false);
            ASSERT_EQ(plain.colorType,
                      translucent ? PngColorType::truecolorAlpha : PngColorType::truecolor);
            ASSERT_EQ(lanes.bytes.size(), plain.bytes.size());
            const std::size_t rowBytes = plain.bytes.size() / img.rect.dy();
            for (std::size_t i = 0; i < plain.bytes.size(); ++i) {
                ASSERT_EQ(lanes.bytes[i], plain.bytes[i])
                    << "row " << i / rowBytes << " byte " << i % rowBytes;
                if (i % rowBytes == 0) chosen.insert(plain.bytes[i]);
            }
        }
    }
    EXPECT_EQ(chosen, (std::set<uint8_t>{0, 1, 2, 3, 4})) << "filters chosen somewhere";
}

}  // namespace
}  // namespace walltint
