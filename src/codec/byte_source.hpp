#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "sys/failure.hpp"

namespace walltint {

// ByteSource gives a decoder its input, piece by piece, in order: each call fills buffer
// from the front, wholly unless the input ends first, and gives how many bytes it filled,
// 0 at the end. A failure it returns ends the decoding and becomes its result.
using ByteSource = std::function<Result<std::size_t>(std::span<unsigned char> buffer)>;

}  // namespace walltint
