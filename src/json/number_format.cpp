/*
 * Both widths share one template: std::to_chars finds the shortest digits, and the plain decimal
 * form only moves the point among them, so no second rounding occurs.
 */
#include "json/number_format.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace walltint {
namespace {

template <class Float>
std::string format(Float value) {
    // NaN and infinities leave first, since to_chars writes them without the 'e' searched for
    // below.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";

    // The shortest round-trip digits, as d.ddde±XX; the exponent form is this text itself.
    char buffer[64];  // the longest, a double's, takes 24 characters
    char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view scientific(buffer, end - buffer);
    std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars takes a minus but no plus, so a plus is stepped over: "e+05" gives 5.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), end, exponent);
    if (exponent < -4 || exponent >= 6) return std::string(scientific);

    std::string_view mantissa = scientific.substr(0, e);
    std::string out;
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits{mantissa.front()};
    if (mantissa.size() > 1) digits += mantissa.substr(2);  // skip the point

    // 2.5e-03 gets two zeros before its digits 25: 0.0025.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // 1.2e+03 has two of its four integer digits, so zeros fill it to 1200; 1.2345e+02 splits
    // after three, as 123.45.
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, integerDigits);
        out += '.';
        out.append(digits, integerDigits);
    }
    return out;
}

}  // namespace

std::string formatFloat32(float value) {
    // Widened to double first, 0.1f would give 0.10000000149011612.
    return format(value);
}
std::string formatFloat64(double value) {
    return format(value);
}

}  // namespace walltint
