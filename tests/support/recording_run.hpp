#pragma once

// A run of a new picture whose stand-in hyprctl records each request's name, and the check
// of the fatal line that ends a run.

#include <regex>
#include <string>

#include "support/in_memory.hpp"
#include "support/walltint_run.hpp"

namespace walltint::test {

class RecordingRun : public WalltintRun {
public:
    RecordingRun() {
        picture("noise.png", noisePng(64, 48, 3));
        answering("printf 'ok\\n'");
    }

    // answering makes the stand-in answer each request with the shell command given.
    void answering(const std::string& answer) const {
        hyprctl("#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" + dir / "requests" + "'\n" + answer + "\n");
    }

    std::string requests() const { return readFile(dir / "requests").value_or(""); }
};

// endsWithFatal tells whether err's last line is the fatal line given.
inline bool endsWithFatal(const std::string& err, const std::string& fatal) {
    return err.ends_with(" " + fatal + "\n") &&
           std::regex_search(err, std::regex(logStamp + "[^\n]*\n$"));
}

}  // namespace walltint::test
