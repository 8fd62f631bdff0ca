#pragma once

// Access to the committed decoder fixtures and their reference samples; see
// tests/fixtures/make-fixtures for how each was made.

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace walltint {

inline std::string fixturePath(std::string_view name) {
    return std::string(WALLTINT_SOURCE_DIR) + "/tests/fixtures/" + std::string(name);
}

// readFixture gives the bytes of a fixture, or nothing when it is missing.
inline std::string readFixture(std::string_view name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace walltint
