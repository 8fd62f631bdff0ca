/*
 * Fixes the exact text of formatted floating-point numbers: the digits, the switch to exponent
 * form, the sign of zero and the words for non-finite values. The two widths share the layout but
 * choose their digits separately.
 */
#include "platform/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace walltint {
namespace {

TEST(NumberFormat, Float64UsesExponentFormOnlyOutsideTenToTheMinus4To6) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {1.2, "1.2"},
        {-1.5, "-1.5"},
        {25, "25"},
        {0.5, "0.5"},
        {100, "100"},
        {12.5, "12.5"},
        {100000, "100000"},
        {123456, "123456"},
        {999999, "999999"},
        {1000000, "1e+06"},
        {1234567, "1.234567e+06"},
        {2.5e7, "2.5e+07"},
        {-2.5e7, "-2.5e+07"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {1.5e-5, "1.5e-05"},
        {1e-100, "1e-100"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatFloat64(value), text) << text;
    }
}

// Formatting through double would show digits the float never had: 0.1f widened is
// 0.10000000149011612, not 0.1. The exponent form starts at the same size as for doubles, hence
// 1.6777216e+07.
TEST(NumberFormat, Float32UsesTheShortestDigitsOfItsOwnWidth) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {200, "200"},
        {0.5f, "0.5"},
        {30, "30"},
        {-0.0f, "-0"},
        {1.0000001f, "1.0000001"},
        {16777216, "1.6777216e+07"},
        {1e-5f, "1e-05"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatFloat32(value), text) << text;
    }
}

// Positive infinity carries an explicit plus sign, unlike finite positive numbers.
TEST(NumberFormat, NonFiniteValuesHaveWords) {
    EXPECT_EQ(formatFloat64(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(formatFloat64(-std::numeric_limits<double>::infinity()), "-Inf");
    EXPECT_EQ(formatFloat64(std::nan("")), "NaN");
    EXPECT_EQ(formatFloat32(-std::numeric_limits<float>::infinity()), "-Inf");
    EXPECT_EQ(formatFloat32(std::nanf("")), "NaN");
}

}  // namespace
}  // namespace walltint
