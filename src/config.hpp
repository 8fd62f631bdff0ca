#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure.hpp"

namespace walltint {

// ImageFilters are the tint settings.
struct ImageFilters {
    std::array<float, 3> Colorize{};  // hue in degrees, saturation and strength in percent
    int64_t Contrast = 0;             // percent; 0 leaves contrast alone
    double Gamma = 0;
};

// Config is the whole configuration of a run, read from ./config.json.
struct Config : ImageFilters {
    std::string Root;  // the collection lies in Root + "/chsck"

    // load fills the record from ./config.json. Its failure text is the whole fatal line:
    // "Couldn't open config file!" or "Couldn't unmarshal config!" and the reason.
    Result<void> load();

    // decode fills the record from a JSON document; the failure names the first problem,
    // and leaves the record as it was.
    Result<void> decode(std::string_view document);
};

// echoLine is the configuration echo written to standard output, line feed included.
std::string echoLine(const Config& config);

}  // namespace walltint
