// walltint: shows a random picture of the collection, tinted, through hyprpaper.

#include <unistd.h>

#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "arguments.hpp"
#include "config.hpp"
#include "files.hpp"
#include "hyprpaper.hpp"
#include "image.hpp"
#include "sys/file.hpp"
#include "sys/heap.hpp"
#include "sys/inherited_signals.hpp"
#include "sys/log.hpp"
#include "sys/output_file.hpp"
#include "sys/stack_limit.hpp"
#include "sys/streams.hpp"
#include "sys/temporary_path.hpp"
#include "sys/workdir.hpp"

using namespace walltint;

namespace {

// orDie gives the value of a step that succeeded, or ends the run with its fatal line.
template <class T>
T orDie(Result<T> result, std::string_view message) {
    if (!result) logFatal(message, result.error().text);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// tint tints the decoded picture, freeing it once the first pass has read it, and hands back
// beside the result the memory of the tint's temporary for the encoder to fill. Running out
// of memory or of threads surfaces as an exception from deep inside the standard library; it
// ends the run with a fatal line like every other fault instead of aborting it.
Result<Drawn> tint(std::unique_ptr<Image> img, const Config& config) {
    try {
        return tintImage(std::move(img), config);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    settleInheritedSignals();
    // A run takes no arguments; any that are given are answered before anything is read.
    if (argc > 1) return answerArguments({argv + 1, argv + argc});
    settleHeap();
    detachFromReaders();  // the run does not depend on anyone reading what it writes
    orDie(ensureStack(), "stack limit too low: ");
    // The configuration is decoded while the file is read, a piece at a time. A failure to
    // open or read the file ends the pieces early and is the one reported: what the decoder
    // made of a document cut short does not matter then.
    Config config;
    FilePieces configFile("./config.json");
    Result<void> decoded = config.decode([&configFile] { return configFile.next(); });
    orDie(configFile.status(), "Couldn't open config file!");
    orDie(std::move(decoded), "Couldn't unmarshal config!");
    Echo line = echo(config);
    const std::string_view pieces[] = {line.head, line.root, line.tail};
    writeAll(STDOUT_FILENO, pieces);  // a failed write is not the run's failure

    std::string wd = orDie(workingDirectory(), "couldn't find working directory");
    RandomFile source =
        orDie(getRandomFile(config.collectionDirectory()), "couldn't pick a wallpaper: ");
    std::string filenameNoExt = withoutExtension(source.filename);
    // What runs killed while they made this cache file left goes before the file is looked
    // for; the sweep leaves every other name alone, the cache file's own too.
    removeStaleTemporaries(std::string(cacheDirectory), filenameNoExt);
    bool cached = orDie(fileExists(filenameNoExt), "failure checking if file exists!");

    CachePath curr = cachePath(wd, filenameNoExt);
    logInfo({"curr: ", curr.full});

    if (cached) {
        logInfo({"file exists! skipping image processing"});
    } else {
        InputFile file = orDie(openImage(source.path), "open failed: ");
        auto img = orDie(decodeImage(std::move(file)), "decode failed: ");
        Drawn tinted = orDie(tint(std::move(img), config), "tint failed: ");
        OutputFile cache = orDie(createCache(curr), "create failed: ");
        orDie(saveImage(std::move(cache), *tinted.image, std::move(tinted.spare)),
              "encode failed: ");
    }

    Exchange exchange = orDie(hyprpaperPreload(curr.full), "preload failed!");
    if (exchange == Exchange::classic) {
        orDie(hyprpaperWallpaper(curr.full), "set wallpaper failed!");
        orDie(hyprpaperUnloadAll(), "unload all failed!");
    } else {
        logInfo({"hyprctl refused preload; setting the wallpaper directly"});
        orDie(hyprpaperWallpaperDirect(curr.full), "set wallpaper failed!");
    }
    return 0;
}
