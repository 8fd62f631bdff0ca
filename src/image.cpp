#include "image.hpp"

#include "platform/file.hpp"
#include "platform/jpeg.hpp"
#include "platform/log.hpp"
#include "platform/png_decode.hpp"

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

}  // namespace walltint
