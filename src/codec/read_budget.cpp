#include "codec/read_budget.hpp"

#include <algorithm>
#include <limits>

namespace walltint {

void ReadBudget::allowPicture(uint64_t rows, uint64_t bytesPerRow) {
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    // The budget saturates: a picture that large is refused for its memory anyway.
    uint64_t decoded = bytesPerRow != 0 && rows > most / bytesPerRow ? most : rows * bytesPerRow;
    budget_ =
        decoded > (most - allowance) / perDecodedByte ? most : allowance + decoded * perDecodedByte;
}

Result<std::size_t> ReadBudget::read(std::span<unsigned char> buffer) {
    std::size_t allowed = static_cast<std::size_t>(
        std::min<uint64_t>(buffer.size(), budget_ - std::min(used_, budget_)));
    auto count = read_(buffer.first(allowed));
    if (!count) return count;
    used_ += *count;
    // Within the budget, or the input ended before it.
    if (allowed == buffer.size() || *count < allowed) return count;
    // The request reaches past the budget: that is fine only where the input ends.
    unsigned char probe;
    auto more = read_({&probe, 1});
    if (!more || *more == 0) return more ? count : more;
    return fail(format_ + ": file longer than its picture can need: more than " +
                std::to_string(budget_) + " bytes");
}

}  // namespace walltint
