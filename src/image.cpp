#include "image.hpp"

#include <limits>

#include "filters/chain.hpp"
#include "filters/colors.hpp"
#include "platform/file.hpp"
#include "platform/jpeg.hpp"
#include "platform/log.hpp"
#include "platform/output_file.hpp"
#include "platform/png_decode.hpp"
#include "platform/png_encode.hpp"

namespace walltint {
namespace {

using Decoder = Result<std::unique_ptr<Image>> (*)(std::string_view);

// decoderFor picks the format by the file's leading bytes alone.
Decoder decoderFor(std::string_view leading) {
    if (leading.starts_with("\xff\xd8")) return decodeJpeg;
    if (leading.starts_with("\x89PNG\r\n\x1a\n")) return decodePng;
    return nullptr;
}

// decodeFile reads the rest of the file only once its leading bytes name a format, so a
// file of some other kind is never read whole, however large it is or if it never ends.
Result<std::unique_ptr<Image>> decodeFile(InputFile& file) {
    constexpr std::size_t signatureSize = 8;
    std::string content;
    // A read that fails (a directory, say) counts as matching no format.
    Decoder decoder = file.append(content, signatureSize) ? decoderFor(content) : nullptr;
    if (!decoder) return fail("image: unknown format");
    if (auto rest = file.appendAll(content); !rest) return std::unexpected(rest.error());
    return decoder(content);
}

}  // namespace

Result<std::unique_ptr<Image>> loadImage(const std::string& filename) {
    auto file = InputFile::open(filename);
    logInfo({"filename: ", filename});
    if (!file) return fail("open failed: " + file.error().text);
    auto image = decodeFile(*file);
    if (!image) return fail("decode failed: " + image.error().text);
    return image;
}

Result<void> saveImage(const std::string& filename, const RGBAImage& img) {
    logInfo({"new filename: ", filename});
    auto file = OutputFile::create(filename);
    if (!file) return fail("create failed: " + file.error().text);
    auto written =
        encodePng(img, [&](std::span<const uint8_t> bytes) { return file->write(bytes); });
    if (written) written = file->commit();
    if (!written) return fail("encode failed: " + written.error().text);
    return {};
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

std::unique_ptr<RGBAImage> processImage(std::shared_ptr<const Image> img, Config config) {
    FilterChain chain = New({
        Colorize(config.Colorize[0], config.Colorize[1], config.Colorize[2]),
        Contrast(static_cast<float>(config.Contrast)),
        Gamma(nearestFloat(config.Gamma)),  // infinity makes the exponent 0
    });
    return chain.DrawNew(std::move(img));
}

std::unique_ptr<RGBAImage> processImage(const Image& img, Config config) {
    return processImage(borrowed(img), config);
}

}  // namespace walltint
