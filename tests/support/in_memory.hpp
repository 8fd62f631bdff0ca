#pragma once

// Whole files in memory, and decoder and JSON reader input from memory, for the tests, the
// fuzz targets and the benchmarks; the run itself reads its files a piece at a time.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "codec/byte_source.hpp"
#include "json/reader.hpp"
#include "sys/file.hpp"

namespace walltint {

// readFile reads a whole file into memory, through InputFile, so that it fails as the run's
// readers do.
inline Result<std::string> readFile(const std::string& path) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    std::string content;
    constexpr std::size_t piece = 1 << 20;
    for (;;) {
        auto added = file->append(content, piece);
        if (!added) return std::unexpected(added.error());
        if (*added < piece) return content;
    }
}

// bytesOf is a ByteSource over data, which must outlive it.
inline ByteSource bytesOf(std::string_view data) {
    return [data](std::span<unsigned char> buffer) mutable -> Result<std::size_t> {
        std::size_t count = std::min(buffer.size(), data.size());
        std::memcpy(buffer.data(), data.data(), count);
        data.remove_prefix(count);
        return count;
    };
}

// onePiece gives a document held in memory whole as its only piece; text must outlive them.
inline json::Pieces onePiece(std::string_view text) {
    return [text, given = false]() mutable {
        return std::exchange(given, true) ? std::string_view() : text;
    };
}

}  // namespace walltint
