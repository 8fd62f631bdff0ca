// Feeds arbitrary bytes to the configuration reader, as ./config.json would, and echoes
// what it accepted the way a run does. The file is read in pieces, so the same bytes cut
// into pieces of a length taken from the first byte must decode to the same outcome.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config.hpp"
#include "support/in_memory.hpp"

namespace {

// outcome is the echo of what the document decodes to, or the decoder's problem.
std::string outcome(const walltint::json::Pieces& document) {
    walltint::Config config;
    auto decoded = config.decode(document);
    return decoded ? walltint::echoLine(config) : "failed: " + decoded.error().text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view document(reinterpret_cast<const char*>(data), size);
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 16;
    std::string whole = outcome(walltint::onePiece(document));
    std::string cut = outcome([rest = document, pieceSize]() mutable {
        std::string_view piece = rest.substr(0, pieceSize);
        rest.remove_prefix(piece.size());
        return piece;
    });
    if (whole != cut) __builtin_trap();
    return 0;
}
