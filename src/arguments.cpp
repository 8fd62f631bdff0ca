/*
 * Answers the command line and gives the exit status. Help and version requests count only when
 * they stand alone, so "--help x" falls through to the error, which then names "--help". The help
 * text and the error share the synopsis.
 */
#include "arguments.hpp"

#include <unistd.h>

#include <string>
#include <string_view>

#include "sys/file.hpp"

namespace walltint {

namespace {

constexpr std::string_view synopsis = "usage: walltint [--help | --version]\n";

constexpr std::string_view help =
    "\n"
    "Shows a random picture of the collection, tinted, through hyprpaper. A run takes no\n"
    "arguments: start it in the directory that holds config.json and images/, usually\n"
    "~/.config/walltint (cd ~/.config/walltint && walltint). See walltint(1).\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n";

}  // namespace

int answerArguments(std::span<char* const> arguments) {
    // The span must not be empty, since front() needs an element.
    std::string_view first = arguments.front();
    if (arguments.size() == 1 && (first == "--help" || first == "-h")) {
        writeAll(STDOUT_FILENO, std::string(synopsis) + std::string(help));
        return 0;
    }
    if (arguments.size() == 1 && first == "--version") {
        writeAll(STDOUT_FILENO, "walltint " WALLTINT_VERSION "\n");
        return 0;
    }
    // The error names the first argument, on one line whatever it holds.
    std::string error = "walltint: unexpected argument '";
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
    // letters would turn into question marks like a newline does.
    for (char c : first) error += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    writeAll(STDERR_FILENO, error + "'; " + std::string(synopsis));
    return 2;
}

}  // namespace walltint
