#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "json/reader.hpp"
#include "sys/failure.hpp"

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

    // decode fills the record from a JSON document read from its pieces as it goes, so a
    // value that the record does not take costs no memory however long it is. The failure
    // names the first problem, or that memory ran out, and leaves the record as it was.
    Result<void> decode(const json::Pieces& document);
};

// echoLine is the configuration echo written to standard output, line feed included.
std::string echoLine(const Config& config);

}  // namespace walltint
