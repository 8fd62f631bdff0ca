#pragma once

// A scope in which every draw takes its plain path, for tests that hold the fast paths'
// bytes against it.

#include "sys/simd.hpp"

namespace walltint::test {

// PlainPathsForced holds forcePlainPaths(on) for its lifetime, and lets go when it ends.
struct PlainPathsForced {
    explicit PlainPathsForced(bool on = true) { forcePlainPaths(on); }
    ~PlainPathsForced() { forcePlainPaths(false); }
    PlainPathsForced(const PlainPathsForced&) = delete;
    PlainPathsForced& operator=(const PlainPathsForced&) = delete;
};

}  // namespace walltint::test
