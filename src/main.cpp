// walltint: shows a random picture of the collection, tinted, through hyprpaper.

#include <unistd.h>

#include <string>
#include <type_traits>
#include <utility>

#include "config.hpp"
#include "files.hpp"
#include "hyprpaper.hpp"
#include "image.hpp"
#include "platform/file.hpp"
#include "platform/log.hpp"
#include "platform/workdir.hpp"

using namespace walltint;

namespace {

// orDie gives the value of a step that succeeded, or ends the run with its fatal line.
template <class T>
T orDie(Result<T> result, std::string_view message) {
    if (!result) logFatal(message, result.error().text);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace

int main() {
    Config config;
    orDie(config.load(), "");
    writeAll(STDOUT_FILENO, echoLine(config));  // the run does not depend on anyone reading it

    std::string wd = orDie(workingDirectory(), "couldn't find working directory");
    RandomFile source = orDie(getRandomFile(config.Root + "/chsck"), "couldn't pick a wallpaper: ");
    std::string filenameNoExt = withoutExtension(source.filename);
    bool cached = orDie(fileExists(filenameNoExt), "failure checking if file exists!");

    std::string curr = wd + "/images/" + filenameNoExt;
    logInfo({"curr: ", curr});

    if (cached) {
        logInfo({"file exists! skipping image processing"});
    } else {
        auto img = orDie(loadImage(source.path), "");
        auto dst = processImage(*img, config);
        orDie(saveImage(curr, *dst), "");
    }

    Exchange exchange = orDie(hyprpaperPreload(curr), "preload failed!");
    if (exchange == Exchange::classic) {
        orDie(hyprpaperWallpaper(curr), "set wallpaper failed!");
        orDie(hyprpaperUnloadAll(), "unload all failed!");
    } else {
        logInfo({"hyprpaper has no preload; setting the wallpaper directly"});
        orDie(hyprpaperWallpaperDirect(curr), "set wallpaper failed!");
    }
    return 0;
}
