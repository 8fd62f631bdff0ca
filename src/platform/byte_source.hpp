#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "platform/failure.hpp"

namespace walltint {

// ByteSource gives a decoder its input, piece by piece, in order: each call fills buffer
// from the front, wholly unless the input ends first, and gives how many bytes it filled,
// 0 at the end. A failure it returns ends the decoding and becomes its result.
using ByteSource = std::function<Result<std::size_t>(std::span<unsigned char> buffer)>;

// bytesOf is a ByteSource over data, which must outlive it.
inline ByteSource bytesOf(std::string_view data) {
    return [data](std::span<unsigned char> buffer) mutable -> Result<std::size_t> {
        std::size_t count = std::min(buffer.size(), data.size());
        std::memcpy(buffer.data(), data.data(), count);
        data.remove_prefix(count);
        return count;
    };
}

}  // namespace walltint
