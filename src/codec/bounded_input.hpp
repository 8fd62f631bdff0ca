#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "codec/read_budget.hpp"
#include "sys/failure.hpp"

namespace walltint {

// BoundedInput reads a decoder's budgeted input no further than a limit that the file's own
// header declares (none until lower sets one), so that a decoder never reads past the
// picture its header describes. An input that ends early gives "FORMAT: truncated file".
// Its first failure is kept: every later read gives nothing (zeros from next), so a decoder
// reads a step's bytes and then asks failed once.
class BoundedInput {
public:
    explicit BoundedInput(ReadBudget& budget) : budget_(&budget) {}

    // some fills as much of buffer as the input and the limit allow and gives how many
    // bytes it filled: fewer only at the end of either, 0 once nothing is left or the input
    // failed.
    std::size_t some(std::span<unsigned char> buffer) {
        std::size_t held = fromHeld(buffer);
        return held + read(buffer.subspan(held));
    }

    // exact fills all of buffer, or fails with the truncated text.
    void exact(std::span<unsigned char> buffer) {
        if (some(buffer) < buffer.size()) truncate();
    }

    // next gives the next byte, 0 once the input ended or failed.
    uint8_t next() {
        if (at_ == end_) {
            at_ = 0;
            end_ = read(held_);
            if (end_ == 0) {
                truncate();
                return 0;
            }
        }
        return held_[at_++];
    }

    // skip reads count bytes and drops them.
    void skip(uint64_t count) {
        std::array<unsigned char, 4096> piece;
        while (count > 0 && !failed()) {
            std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(count, piece.size()));
            exact({piece.data(), size});
            count -= size;
        }
    }

    // lower tightens the limit to at most count more bytes.
    void lower(uint64_t count) {
        std::size_t held = end_ - at_;
        if (count < held) {
            end_ = at_ + static_cast<std::size_t>(count);
            left_ = 0;
        } else if (count - held < left_) {
            left_ = count - held;
        }
    }

    bool failed() const { return failure_.has_value(); }

    // failure is the first failure, as the unexpected half of a Result.
    std::unexpected<Failure> failure() const { return std::unexpected(*failure_); }

    // truncate fails with the truncated text, unless the input failed already.
    void truncate() {
        if (!failure_) failure_ = Failure{budget_->format() + ": truncated file"};
    }

private:
    std::size_t fromHeld(std::span<unsigned char> buffer) {
        std::size_t count = std::min(buffer.size(), end_ - at_);
        std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer.begin());
        at_ += count;
        return count;
    }

    std::size_t read(std::span<unsigned char> buffer) {
        if (buffer.size() > left_) buffer = buffer.first(static_cast<std::size_t>(left_));
        if (buffer.empty() || failed()) return 0;
        auto count = budget_->read(buffer);
        if (!count) {
            failure_ = count.error();
            return 0;
        }
        left_ -= *count;
        return *count;
    }

    ReadBudget* budget_;
    uint64_t left_ = std::numeric_limits<uint64_t>::max();
    std::array<unsigned char, 4096> held_{};
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::optional<Failure> failure_;
};

}  // namespace walltint
