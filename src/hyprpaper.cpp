#include "hyprpaper.hpp"

#include <limits.h>

#include <chrono>
#include <vector>

#include "sys/log.hpp"
#include "sys/process.hpp"

namespace walltint {
namespace {

// The tool's answer is a line: it is kept up to a bound far above any real one, so that a
// tool gone wrong cannot exhaust the memory. Its standard error goes to the null device. A
// real request takes milliseconds; one that hangs is given up after a time far above that,
// so that it cannot hold the run, and a key binding's runs cannot pile up behind it.
constexpr Capture hyprctlCapture{.limit = 1 << 20, .timeLimit = std::chrono::seconds(10)};

Result<ProcessExit> hyprctl(std::vector<std::string> args) {
    args.insert(args.begin(), "hyprpaper");
    return runProgram("hyprctl", args, hyprctlCapture);
}

// classicAnswer accepts a request of the classic exchange: the tool must have exited with
// status 0 and answered "ok\n".
Result<void> classicAnswer(const ProcessExit& exit) {
    if (auto ran = exit.success(); !ran) return ran;
    return checkHyprctlError(exit.out);
}

Result<void> classicRequest(std::vector<std::string> args) {
    auto exit = hyprctl(std::move(args));
    if (!exit) return std::unexpected(exit.error());
    return classicAnswer(*exit);
}

// onEveryMonitor is the wallpaper argument: no monitor name before the comma means all.
std::string onEveryMonitor(std::string_view path) {
    std::string argument = ",";
    argument += path;
    return argument;
}

// escapeCommas writes every comma as "\,": the direct exchange splits its argument at
// each comma that is not escaped.
std::string escapeCommas(std::string_view path) {
    std::string escaped;
    for (char c : path) {
        if (c == ',') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

Result<Exchange> hyprpaperPreload(const std::string& path) {
    logInfo({"path: ", path});
    // The daemon opens the picture by the path it is sent, which the system takes only
    // shorter than PATH_MAX.
    if (path.size() >= PATH_MAX)
        return fail("the path is " + std::to_string(path.size()) +
                    " bytes long, longer than hyprpaper can open (" + std::to_string(PATH_MAX - 1) +
                    " bytes)");
    auto exit = hyprctl({"preload", path});
    if (!exit) return std::unexpected(exit.error());
    // Newer control tools refuse the unknown request themselves, each in its own words.
    if (exit->exitedWith(1) && exit->out.starts_with("error: ")) return Exchange::direct;
    if (auto answer = classicAnswer(*exit); !answer) return std::unexpected(answer.error());
    return Exchange::classic;
}

Result<void> hyprpaperWallpaper(const std::string& path) {
    return classicRequest({"wallpaper", onEveryMonitor(path)});
}

Result<void> hyprpaperUnloadAll() {
    return classicRequest({"unload", "unused"});
}

Result<void> hyprpaperWallpaperDirect(const std::string& path) {
    auto exit = hyprctl({"wallpaper", onEveryMonitor(escapeCommas(path))});
    if (!exit) return std::unexpected(exit.error());
    auto ran = exit->success();
    if (ran && (exit->out.empty() || exit->out == "ok\n")) return {};
    if (!exit->out.empty()) return fail(exit->out);
    return ran;
}

Result<void> checkHyprctlError(std::string_view out) {
    if (out == "ok\n") return {};
    return fail(std::string(out));
}

}  // namespace walltint
