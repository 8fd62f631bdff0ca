// Feeds arbitrary bytes to the configuration reader, as ./config.json would, and echoes
// what it accepted the way a run does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    walltint::Config config;
    if (config.decode(std::string_view(reinterpret_cast<const char*>(data), size))) {
        walltint::echoLine(config);
    }
    return 0;
}
