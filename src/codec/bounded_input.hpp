#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "codec/read_budget.hpp"
#include "sys/failure.hpp"

namespace walltint {

// BoundedInput reads a decoder's budgeted input no further than a limit that the file's own
// header declares (none until lower sets one), so that a decoder never reads past the
// picture its header describes. An input that ends early gives "FORMAT: truncated file".
class BoundedInput {
public:
    explicit BoundedInput(ReadBudget& budget)
        : budget_(&budget), truncated_(budget.format() + ": truncated file") {}

    // some fills as much of buffer as the input and the limit allow and gives how many
    // bytes it filled: fewer only at the end of either, 0 once nothing is left.
    Result<std::size_t> some(std::span<unsigned char> buffer) {
        if (buffer.size() > left_) buffer = buffer.first(static_cast<std::size_t>(left_));
        if (buffer.empty()) return 0;
        auto count = budget_->read(buffer);
        if (count) left_ -= *count;
        return count;
    }

    // exact fills all of buffer, or fails with the truncated text.
    Result<void> exact(std::span<unsigned char> buffer) {
        auto count = some(buffer);
        if (!count) return std::unexpected(count.error());
        if (*count < buffer.size()) return truncated();
        return {};
    }

    // skip reads count bytes and drops them.
    Result<void> skip(uint64_t count) {
        unsigned char piece[4096];
        while (count > 0) {
            std::size_t size =
                count < sizeof piece ? static_cast<std::size_t>(count) : sizeof piece;
            if (auto read = exact({piece, size}); !read) return read;
            count -= size;
        }
        return {};
    }

    // lower tightens the limit to at most count more bytes.
    void lower(uint64_t count) {
        if (count < left_) left_ = count;
    }

    std::unexpected<Failure> truncated() const { return fail(truncated_); }

private:
    ReadBudget* budget_;
    uint64_t left_ = std::numeric_limits<uint64_t>::max();
    std::string truncated_;
};

}  // namespace walltint
