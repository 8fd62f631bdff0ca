#include "image.hpp"

#include <limits>
#include <new>
#include <utility>

#include "codec/bmp.hpp"
#include "codec/jpeg.hpp"
#include "codec/png_decode.hpp"
#include "codec/png_encode.hpp"
#include "codec/webp.hpp"
#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "filters/kernel_general.hpp"
#include "sys/log.hpp"
#include "sys/thread_stacks.hpp"

namespace walltint {
namespace {

// afterLeading gives the decoder the leading bytes already read, then the rest of file.
ByteSource afterLeading(InputFile& file, std::string leading) {
    return [&file, leading = std::move(leading),
            used = std::size_t{0}](std::span<unsigned char> buffer) mutable -> Result<std::size_t> {
        std::size_t count =
            leading.copy(reinterpret_cast<char*>(buffer.data()), buffer.size(), used);
        used += count;
        if (count == buffer.size()) return count;
        auto rest = file.read(buffer.subspan(count));
        if (!rest) return rest;
        return count + *rest;
    };
}

}  // namespace

Decoder decoderFor(std::string_view leading) {
    if (leading.starts_with("\xff\xd8")) return decodeJpeg;
    if (leading.starts_with("\x89PNG\r\n\x1a\n")) return decodePng;
    if (leading.size() >= 12 && leading.starts_with("RIFF") && leading.substr(8, 4) == "WEBP")
        return decodeWebp;
    if (leading.starts_with("BM")) return decodeBmp;
    return nullptr;
}

Result<InputFile> openImage(const std::string& filename) {
    auto file = InputFile::open(filename);
    logInfo({"filename: ", filename});
    return file;
}

// The rest of the file is read only once its leading bytes name a format, so a file of some
// other kind is never read whole, however large it is or if it never ends. The decoders read
// it piece by piece and stop at the picture's end, so memory holds the raster, not the file.
Result<std::unique_ptr<Image>> decodeImage(InputFile file) {
    std::string leading;
    // A read that fails (a directory, say) counts as matching no format.
    Decoder decoder = file.append(leading, signatureBytes) ? decoderFor(leading) : nullptr;
    if (!decoder) return fail("image: unknown format");
    return decoder(afterLeading(file, std::move(leading)), tintMemory());
}

CallerMemory tintMemory() {
    return {.perPixel = tintBytesPerPixel,
            .perColumn = drawBytesPerColumn(defaultOptions),
            .fixed = maxBands(defaultOptions.Parallelization) *
                         static_cast<int64_t>(workerStackBytes()) +
                     tintFixedBytes};
}

Result<OutputFile> createCache(const CachePath& path) {
    logInfo({"new filename: ", path.full});
    return OutputFile::create(path.relative, path.full);
}

Result<void> saveImage(OutputFile file, const RGBAImage& img, Bytes spare) {
    // A parameter lives until the caller's full expression ends, and the caller may end the
    // run before that; a local removes the temporary of a failed file on the way out.
    OutputFile cache = std::move(file);
    try {
        auto written = encodePng(
            img, [&](std::span<const uint8_t> bytes) { return cache.write(bytes); },
            std::move(spare));
        if (!written) return written;
        return cache.commit();
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

namespace {

// nearestFloat rounds v to the nearest float. C++ leaves narrowing a value beyond the float
// range undefined; rounding to nearest takes it to infinity, from the halfway point between
// the largest float and the next power of two on.
float nearestFloat(double v) {
    constexpr double overflow = 0x1.ffffffp127;
    if (v >= overflow) return std::numeric_limits<float>::infinity();
    if (v <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace

Drawn tintImage(std::shared_ptr<const Image> img, Config config) {
    FilterChain chain = New({
        Colorize(config.Colorize[0], config.Colorize[1], config.Colorize[2]),
        Contrast(static_cast<float>(config.Contrast)),
        Gamma(nearestFloat(config.Gamma)),  // infinity makes the exponent 0
    });
    return chain.drawNew(std::move(img));
}

std::unique_ptr<RGBAImage> processImage(std::shared_ptr<const Image> img, Config config) {
    return tintImage(std::move(img), std::move(config)).image;
}

}  // namespace walltint
