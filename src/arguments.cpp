/*
 * Checks every argument first and writes an answer only once a single known option is left, so a
 * usage error puts nothing on standard output.
 */
#include "arguments.hpp"

#include <unistd.h>

#include <cstring>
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

// The span must hold at least one argument and leave out the program's name: front() is read below
// without an empty check, and the name would be refused as unexpected.
int answerArguments(std::span<char* const> arguments) {
    auto usageError = [](const std::string& what) {
        // The synopsis brings the closing newline.
        writeAll(STDERR_FILENO, "walltint: " + what + "; " + std::string(synopsis));
        return 2;
    };
    // The error names the first argument that is no option, on one line whatever it holds.
    for (std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "--version") continue;
        std::string shown;
        // Without the cast, where char is signed, a UTF-8 byte such as 0xC3 would compare as -61
        // and turn into '?'.
        for (char c : argument) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        return usageError("unexpected argument '" + shown + "'");
    }
    // Reached only with known options, so "--help --version" ends here, while "--help x" has
    // already been refused for x.
    if (arguments.size() > 1) return usageError("too many arguments");
    std::string answer = std::string_view(arguments.front()) == "--version"
                             ? "walltint " WALLTINT_VERSION "\n"
                             : std::string(synopsis) + std::string(help);
    // A script that reads the answer must learn when there is none.
    if (int error = writeAll(STDOUT_FILENO, answer); error != 0) {
        writeAll(STDERR_FILENO,
                 "walltint: write error: " + std::string(std::strerror(error)) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace walltint
