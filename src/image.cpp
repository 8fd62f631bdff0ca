#include "image.hpp"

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

}  // namespace walltint
