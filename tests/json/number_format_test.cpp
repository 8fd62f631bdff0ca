/*
 * Checks the text that formatFloat64 and formatFloat32 give for numbers, first against tables of
 * exact strings and then against properties that random values must meet. The property checks go
 * through expectShortestInItsForm, which takes raw bits, formats the value they encode and has
 * layoutOf reduce the text to digits and a decimal exponent. From these it judges the choice of
 * form, reads the text back bit for bit and tries one digit fewer. It returns early for infinities
 * and NaN, which have a test of their own.
 */
#include "json/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>

namespace walltint {
namespace {

TEST(NumberFormat, Float64UsesExponentFormOnlyOutsideTenToTheMinus4To6) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows step over both edges of the plain form: 999999 stays plain while 1000000 becomes
    // 1e+06, and 0.0001 stays plain while 0.00001 becomes 1e-05.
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

TEST(NumberFormat, Float32UsesTheShortestDigitsOfItsOwnWidth) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.1f widened to double is 0.10000000149011612, so searching for the shortest digits at
    // double width would fail the first row.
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

// Layout is what a formatted number shows: its significant digits and the power of ten of
// the first one, read from either form; empty when the text has neither form.
struct Layout {
    std::string digits;
    // 1234 has exponent 3 and 0.0012 has -3, whichever form the text uses.
    int exponent = 0;
};

std::optional<Layout> layoutOf(const std::string& text) {
    // Neither pattern lets a fraction end in 0, and this one wants a sign and at least two digits
    // in the exponent, so "1.50e+06" and "1e+6" yield no layout.
    static const std::regex exponentForm(R"(-?([1-9])(?:\.([0-9]*[1-9]))?e([+-][0-9]{2,3}))");
    static const std::regex plainForm(R"(-?(0|[1-9][0-9]*)(?:\.([0-9]*[1-9]))?)");
    std::smatch m;
    if (std::regex_match(text, m, exponentForm))
        return Layout{m.str(1) + m.str(2), std::stoi(m.str(3))};
    if (!std::regex_match(text, m, plainForm)) return std::nullopt;
    // For "0.0012" the joined digits are "00012", first is 3 and last is 4, which gives "12" and
    // exponent 1 - 1 - 3 = -3. For "1200" they give "12" and 4 - 1 - 0 = 3.
    std::string all = m.str(1) + m.str(2);
    std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return Layout{"0", 0};
    std::size_t last = all.find_last_not_of('0');
    return Layout{all.substr(first, last - first + 1),
                  static_cast<int>(m.str(1).size()) - 1 - static_cast<int>(first)};
}

template <class Float, class Bits>
void expectShortestInItsForm(Bits bits, std::string (*format)(Float),
                             Float (*parse)(const char*, char**)) {
    Float value;
    // Copies the bit pattern without converting the number, so Bits must be as wide as Float.
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) return;
    std::string text = format(value);
    SCOPED_TRACE(text);
    std::optional<Layout> layout = layoutOf(text);
    // A failed ASSERT returns from this helper alone; the loop that called it goes on with the
    // next value.
    ASSERT_TRUE(layout);
    bool exponentForm = text.find('e') != std::string::npos;
    if (value != 0) {
        EXPECT_EQ(exponentForm, layout->exponent < -4 || layout->exponent >= 6);
    }

    Float back = parse(text.c_str(), nullptr);
    // Comparing bytes tells -0 from 0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
    // One significant digit fewer, however rounded, no longer reads back as the value.
    if (layout->digits.size() > 1) {
        char shorter[64];
        // The precision of %e counts digits after the point, so n - 1 significant digits need n -
        // 2: three digits give precision 1 and two digits printed.
        std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(layout->digits.size()) - 2,
                      static_cast<double>(value));
        EXPECT_NE(parse(shorter, nullptr), value) << shorter;
    }
}

TEST(NumberFormat, RandomValuesReadBackAtTheirWidthInTheirShortestForm) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 500; ++i) {
        expectShortestInItsForm(static_cast<uint32_t>(random()), formatFloat32, std::strtof);
        expectShortestInItsForm(static_cast<uint64_t>(random()), formatFloat64, std::strtod);
    }
    // Values of everyday size, around the edges of the plain form.
    std::uniform_real_distribution<double> logarithm(-7, 8);
    for (int i = 0; i < 500; ++i) {
        // Drawing the logarithm evenly gives small and large magnitudes the same share, and -7 to
        // 8 spans both switches of form, at -4 and 6.
        double value = std::pow(10.0, logarithm(random));
        float narrow = static_cast<float>(value);
        uint64_t wide;
        uint32_t narrowBits;
        std::memcpy(&wide, &value, sizeof wide);
        std::memcpy(&narrowBits, &narrow, sizeof narrowBits);
        expectShortestInItsForm(narrowBits, formatFloat32, std::strtof);
        expectShortestInItsForm(wide, formatFloat64, std::strtod);
    }
}

TEST(NumberFormat, NonFiniteValuesHaveWords) {
    EXPECT_EQ(formatFloat64(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(formatFloat64(-std::numeric_limits<double>::infinity()), "-Inf");
    EXPECT_EQ(formatFloat64(std::nan("")), "NaN");
    EXPECT_EQ(formatFloat32(-std::numeric_limits<float>::infinity()), "-Inf");
    EXPECT_EQ(formatFloat32(std::nanf("")), "NaN");
}

}  // namespace
}  // namespace walltint
