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
    std::string Root;  // the collection lies below it, in collectionDirectory()

    // decode fills the record from a JSON document read from its pieces as it goes, so a
    // value that the record does not take costs no memory however long it is. The failure
    // names the first problem, or that memory ran out, and leaves the record as it was.
    Result<void> decode(const json::Pieces& document);

    // collectionDirectory is Root followed by "/chsck", joined as text: nothing is inserted,
    // removed or normalised.
    std::string collectionDirectory() const { return Root + "/chsck"; }
};

// Echo is the configuration echo written to standard output, line feed included, in pieces
// that are written one after another: the Root, which may be as long as the file, is not
// copied.
struct Echo {
    std::string head;       // the tint settings and "Root:"
    std::string_view root;  // the Config's own
    std::string_view tail = "}\n";

    std::string line() const { return head + std::string(root) + std::string(tail); }
};

// echo is the configuration echo of config, which must outlive it.
Echo echo(const Config& config);

// echoLine is the configuration echo whole.
inline std::string echoLine(const Config& config) {
    return echo(config).line();
}

}  // namespace walltint
