#pragma once

// A parameterised test over decoder fixtures, each named after its fixture: a suite is
// `class XFixture : public FixtureTest {};`, its cases a table of FixtureCase, and
// `INSTANTIATE_TEST_SUITE_P(Fixtures, XFixture, testing::ValuesIn(table), fixtureCaseName);`.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <typeinfo>

#include "raster/raster.hpp"

namespace walltint {

// FixtureCase is a fixture by the name of its files, without their extensions, the raster
// kind it decodes to and the picture's rectangle.
struct FixtureCase {
    const char* name;
    const std::type_info& kind;
    Rect bounds = rect(0, 0, 17, 13);
};

// PrintTo shows a case by its fixture's name in gtest's messages.
inline void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

using FixtureTest = testing::TestWithParam<FixtureCase>;

// fixtureCaseName is a case's fixture name as a test's name may hold it.
inline std::string fixtureCaseName(const testing::TestParamInfo<FixtureCase>& info) {
    std::string name = info.param.name;
    for (char& c : name) c = c == '-' ? '_' : c;
    return name;
}

}  // namespace walltint
