#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codec/byte_source.hpp"
#include "sys/failure.hpp"

namespace walltint {

// ReadBudget bounds what a decoder reads of its input by what the picture it declares can
// need. A real picture's file is never more than a small multiple of its decoded size, but a
// hostile one may hold gigabytes that read as zeros and take no room on the disk, which a
// decoder goes through a kilobyte or a byte at a time, for minutes, and then "succeeds". Up
// to the header the budget is a fixed allowance for what may come before it (profiles,
// thumbnails, text); the header adds a multiple of the picture's decoded size.
class ReadBudget {
public:
    static constexpr uint64_t allowance = uint64_t{64} << 20;
    static constexpr uint64_t perDecodedByte = 8;

    // ReadBudget reads from read, which must outlive it, for a decoder of format ("png").
    ReadBudget(const ByteSource& read, std::string_view format) : read_(read), format_(format) {}

    // allowPicture sets the budget for a picture of rows rows of bytesPerRow bytes each, as
    // its header declares them.
    void allowPicture(uint64_t rows, uint64_t bytesPerRow);

    // read reads as a ByteSource does, and fails with "FORMAT: file longer than its picture
    // can need: more than N bytes" when the input goes on past the budget.
    Result<std::size_t> read(std::span<unsigned char> buffer);

    // format is the decoder's name, which begins its failure texts.
    const std::string& format() const { return format_; }

    // used is how many bytes have been read so far.
    uint64_t used() const { return used_; }

private:
    const ByteSource& read_;
    std::string format_;
    uint64_t budget_ = allowance;
    uint64_t used_ = 0;
};

}  // namespace walltint
