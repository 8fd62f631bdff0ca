#include "codec/webp.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codec/bounded_input.hpp"
#include "codec/little_endian.hpp"
#include "raster/raster_alloc.hpp"

namespace walltint {
namespace {

// The file is handed to libwebp in pieces of this size.
constexpr std::size_t pieceSize = 65536;
constexpr std::size_t riffHeaderSize = 12;  // "RIFF", the size of the rest, "WEBP"
constexpr uint8_t alphaFlag = 0x10;         // in the extended header's flags

void putLe24(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    putLe24(out, v);
    out.push_back(static_cast<uint8_t>(v >> 24));
}
bool isTag(const uint8_t* p, std::string_view tag) {
    return std::memcmp(p, tag.data(), 4) == 0;
}

std::unexpected<Failure> failure(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return fail("webp: out of memory");
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return fail("webp: unsupported feature");
        case VP8_STATUS_SUSPENDED:
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return fail("webp: truncated file");
        default:
            return fail("webp: damaged data");
    }
}

// readMore appends up to count more bytes of in to bytes, failing when in has none left.
void readMore(BoundedInput& in, std::vector<uint8_t>& bytes, std::size_t count) {
    std::size_t old = bytes.size();
    bytes.resize(old + count);
    std::size_t got = in.some({bytes.data() + old, count});
    bytes.resize(old + got);
    if (got == 0) in.truncate();
}

// readFeatures reads the start of the file into head until libwebp can tell the size of the
// picture and whether it has alpha or is an animation.
Result<WebPBitstreamFeatures> readFeatures(BoundedInput& in, std::vector<uint8_t>& head) {
    WebPBitstreamFeatures features{};
    for (;;) {
        VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
        if (status == VP8_STATUS_OK) return features;
        if (status != VP8_STATUS_NOT_ENOUGH_DATA) return failure(status);
        readMore(in, head, pieceSize);
        if (in.failed()) return in.failure();
    }
}

// Target is where a picture's rows go: a rectangle of a raster with 4 bytes a pixel, in
// libwebp's RGBA layout mode.
struct Target {
    uint8_t* first;
    int64_t stride;
    int64_t width;
    int64_t height;
    WEBP_CSP_MODE mode;
};

struct DeleteDecoder {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// decodeInto decodes a still picture, the file's start already read and then the rest of in,
// straight into target.
// libwebp refuses a picture larger than the target, and the picture is complete or it fails.
// libwebp reads the file where it is held here, which grows as it is read: given piece by
// piece to keep, it would copy all it holds each time it grows, and a file with megabytes of
// metadata before its picture would take minutes. Besides the target, the file is held and,
// for a lossless picture, 4 bytes a pixel, all freed on return: less than the tint takes
// afterwards, which the memory guard has counted.
Result<void> decodeInto(std::vector<uint8_t> file, BoundedInput& in, const Target& t) {
    auto size = static_cast<std::size_t>(t.stride * (t.height - 1) + t.width * 4);
    std::unique_ptr<WebPIDecoder, DeleteDecoder> decoder(
        WebPINewRGB(t.mode, t.first, size, static_cast<int>(t.stride)));
    if (!decoder) return fail("webp: out of memory");
    VP8StatusCode status = WebPIUpdate(decoder.get(), file.data(), file.size());
    while (status == VP8_STATUS_SUSPENDED) {
        readMore(in, file, pieceSize);
        if (in.failed()) return in.failure();
        status = WebPIUpdate(decoder.get(), file.data(), file.size());
    }
    if (status != VP8_STATUS_OK) return failure(status);
    return {};
}

// Canvas is the raster a picture is decoded into, of the kind its alpha gives. An opaque
// picture is decoded premultiplied, which leaves opaque pixels as they are and keeps the
// raster valid even if the file's samples belie its header.
struct Canvas {
    std::unique_ptr<Image> image;
    Target whole;
};

template <class Raster>
Result<Canvas> canvasOf(int64_t width, int64_t height, const CallerMemory& caller,
                        WEBP_CSP_MODE mode) {
    auto image = makeRaster<Raster>({width, height, 4}, caller, rect(0, 0, width, height));
    if (!image) return fail("webp: " + image.error().text);
    Target whole{(*image)->pix.data(), (*image)->stride, width, height, mode};
    return Canvas{std::move(*image), whole};
}

Result<Canvas> makeCanvas(int64_t width, int64_t height, bool alpha, const CallerMemory& caller) {
    if (alpha) return canvasOf<StraightRGBAImage>(width, height, caller, MODE_RGBA);
    return canvasOf<RGBAImage>(width, height, caller, MODE_rgbA);
}

// Chunks walks the chunks after the RIFF header, first through the head already read.
struct Chunks {
    BoundedInput* in;
    std::vector<uint8_t> head;
    std::size_t at = riffHeaderSize;

    void read(std::span<uint8_t> out) {
        std::size_t held = std::min(out.size(), head.size() - at);
        std::memcpy(out.data(), head.data() + at, held);
        at += held;
        if (held < out.size()) in->exact(out.subspan(held));
    }
    // append adds the next count bytes to out, a piece at a time, so that only what the file
    // really holds is ever allocated.
    void append(std::vector<uint8_t>& out, uint64_t count) {
        while (count > 0 && !in->failed()) {
            std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(count, pieceSize));
            out.resize(out.size() + size);
            read({out.data() + out.size() - size, size});
            count -= size;
        }
    }
    void skip(uint64_t count) {
        std::size_t held = static_cast<std::size_t>(std::min<uint64_t>(count, head.size() - at));
        at += held;
        in->skip(count - held);
    }
};

// stillOfFrame wraps a frame's own chunks (its alpha and bitstream) as a still WebP file of
// the frame's size.
std::vector<uint8_t> stillOfFrame(const std::vector<uint8_t>& chunks, uint32_t width,
                                  uint32_t height) {
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    putLe32(file, static_cast<uint32_t>(4 + 18 + chunks.size()));
    for (char c : std::string_view("WEBPVP8X")) file.push_back(static_cast<uint8_t>(c));
    putLe32(file, 10);
    putLe32(file, alphaFlag);
    putLe24(file, width - 1);
    putLe24(file, height - 1);
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

// firstFrame decodes the first frame of an animation onto a canvas of the animation's size,
// as it shows before any other frame: the frame's pixels in its rectangle, transparent
// around it. Nothing after the first frame is read.
Result<std::unique_ptr<Image>> firstFrame(BoundedInput& in, std::vector<uint8_t> head,
                                          const CallerMemory& caller) {
    Chunks chunks{&in, std::move(head)};
    uint32_t canvasWidth = 0, canvasHeight = 0;
    bool canvasAlpha = false;
    for (;;) {
        std::array<uint8_t, 8> chunk{};
        chunks.read(chunk);
        if (in.failed()) return in.failure();
        uint32_t size = le32(&chunk[4]);
        uint64_t padded = uint64_t{size} + (size & 1);
        if (isTag(chunk.data(), "VP8X")) {
            std::array<uint8_t, 10> extended{};
            if (size < extended.size()) return fail("webp: damaged data");
            chunks.read(extended);
            chunks.skip(padded - extended.size());
            if (in.failed()) return in.failure();
            canvasAlpha = (extended[0] & alphaFlag) != 0;
            canvasWidth = 1 + le24(&extended[4]);
            canvasHeight = 1 + le24(&extended[7]);
            continue;
        }
        if (!isTag(chunk.data(), "ANMF")) {
            chunks.skip(padded);
            if (in.failed()) return in.failure();
            continue;
        }
        // Offsets are stored halved; width and height less one.
        std::array<uint8_t, 16> frame{};
        if (size < frame.size() || canvasWidth == 0) return fail("webp: damaged data");
        chunks.read(frame);
        if (in.failed()) return in.failure();
        int64_t x = 2 * int64_t{le24(&frame[0])}, y = 2 * int64_t{le24(&frame[3])};
        int64_t width = 1 + int64_t{le24(&frame[6])}, height = 1 + int64_t{le24(&frame[9])};
        if (x + width > canvasWidth || y + height > canvasHeight)
            return fail("webp: frame outside the canvas");
        bool covers = width == canvasWidth && height == canvasHeight;
        auto canvas = makeCanvas(canvasWidth, canvasHeight, canvasAlpha || !covers, caller);
        if (!canvas) return passOn(canvas);
        std::vector<uint8_t> frameChunks;
        chunks.append(frameChunks, padded - frame.size());
        if (in.failed()) return in.failure();
        std::vector<uint8_t> still =
            stillOfFrame(frameChunks, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        WebPBitstreamFeatures features{};
        VP8StatusCode status = WebPGetFeatures(still.data(), still.size(), &features);
        if (status != VP8_STATUS_OK) return failure(status);
        if (features.has_animation || features.width != width || features.height != height)
            return fail("webp: damaged data");
        Target whole = canvas->whole;
        Target inFrame{whole.first + y * whole.stride + x * 4, whole.stride, width, height,
                       whole.mode};
        in.lower(0);  // the still holds all of the frame: nothing more is read
        if (auto ok = decodeInto(std::move(still), in, inFrame); !ok) return passOn(ok);
        return std::move(canvas->image);
    }
}

}  // namespace

Result<std::unique_ptr<Image>> decodeWebp(const ByteSource& read, const CallerMemory& caller) {
    ReadBudget budget(read, "webp");
    BoundedInput in(budget);
    std::vector<uint8_t> head(riffHeaderSize);
    in.exact(head);
    if (in.failed()) return in.failure();
    if (!isTag(&head[0], "RIFF") || !isTag(&head[8], "WEBP")) return fail("webp: not a WebP file");
    // The RIFF size counts the bytes after itself, "WEBP" among them.
    uint32_t riffSize = le32(&head[4]);
    in.lower(riffSize < 4 ? 0 : riffSize - 4);
    auto features = readFeatures(in, head);
    if (!features) return passOn(features);
    budget.allowPicture(static_cast<uint64_t>(features->height),
                        uint64_t{4} * static_cast<uint64_t>(features->width));
    if (features->has_animation) return firstFrame(in, std::move(head), caller);
    auto canvas = makeCanvas(features->width, features->height, features->has_alpha, caller);
    if (!canvas) return passOn(canvas);
    if (auto ok = decodeInto(std::move(head), in, canvas->whole); !ok) return passOn(ok);
    return std::move(canvas->image);
}

}  // namespace walltint
