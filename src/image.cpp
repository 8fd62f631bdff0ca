#include "image.hpp"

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

// decode picks the format by the file's leading bytes alone.
Result<std::unique_ptr<Image>> decode(std::string_view data) {
    if (data.starts_with("\xff\xd8")) return decodeJpeg(data);
    if (data.starts_with("\x89PNG\r\n\x1a\n")) return decodePng(data);
    return fail("image: unknown format");
}

}  // namespace

Result<std::unique_ptr<Image>> loadImage(const std::string& filename) {
    auto file = InputFile::open(filename);
    logInfo({"filename: ", filename});
    if (!file) return fail("open failed: " + file.error().text);
    // A read that fails (a directory, say) counts as matching no format.
    auto content = file->readAll();
    auto image = decode(content ? *content : std::string_view{});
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

std::unique_ptr<RGBAImage> processImage(const Image& img, Config config) {
    // A gamma beyond the float range converts to infinity, which makes the exponent 0.
    FilterChain chain = New({
        Colorize(config.Colorize[0], config.Colorize[1], config.Colorize[2]),
        Contrast(static_cast<float>(config.Contrast)),
        Gamma(static_cast<float>(config.Gamma)),
    });
    auto result = std::make_unique<RGBAImage>(chain.Bounds(img.bounds()));
    chain.Draw(*result, img);
    return result;
}

}  // namespace walltint
