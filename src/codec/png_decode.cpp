#include "codec/png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/read_budget.hpp"
#include "raster/raster_alloc.hpp"

namespace walltint {
namespace {

// Messages keeps libpng's last error text.
struct Messages {
    char text[256];
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* messages = static_cast<Messages*>(png_get_error_ptr(png));
    std::snprintf(messages->text, sizeof messages->text, "%s", message);
    // Returning would let libpng print the text before jumping.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Input feeds libpng from a ByteSource. libpng asks for exactly the bytes it needs next, so
// nothing past the end chunk is ever read; it goes through a chunk it skips a kilobyte at a
// time, so the reads are bounded by what the picture can need.
struct Input {
    ReadBudget budget;
    std::optional<Failure> failure;  // a failed read, which stands for the decode's own text

    // fill reads all of out, false when the input ended or the read failed first.
    bool fill(std::span<unsigned char> out) {
        auto count = budget.read(out);
        if (!count) failure = count.error();
        return count && *count == out.size();
    }
};

void readInput(png_structp png, png_bytep out, std::size_t count) {
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    if (!input->fill({out, count})) png_error(png, "unexpected end of file");
}

using Step = void (*)(png_structp, png_infop, void*);

// guarded runs step, returning false when libpng failed inside it. The frames between the
// setjmp and a longjmp hold only trivially destructible data, so the jump skips no destructor.
bool guarded(png_structp png, png_infop info, Step step, void* context) {
    if (setjmp(png_jmpbuf(png))) return false;
    step(png, info, context);
    return true;
}

// Reader owns libpng's state and its input.
struct Reader {
    Messages messages{};
    Input input;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool animated = false;  // the file declares frames beyond its default image

    explicit Reader(const ByteSource& read) : input{ReadBudget(read, "png"), std::nullopt} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, onError, onWarning);
        if (png) info = png_create_info_struct(png);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }

    bool run(Step step, void* context) { return guarded(png, info, step, context); }
    Failure failure() const {
        if (input.failure) return *input.failure;
        return Failure{std::string("png: ") + messages.text};
    }
};

// animationControl names the chunk by which an animation declares its frames.
constexpr png_byte animationControl[] = {'a', 'c', 'T', 'L', '\0'};

// onUnknownChunk is handed the one unknown chunk kept, the animation's control.
int onUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
    if (std::memcmp(chunk->name, animationControl, 4) == 0)
        static_cast<Reader*>(png_get_user_chunk_ptr(png))->animated = true;
    return 1;
}

void readInfo(png_structp png, png_infop info, void* context) {
    auto* reader = static_cast<Reader*>(context);
    png_set_read_fn(png, &reader->input, readInput);
    // Only the header, palette, transparency, data and end chunks count; every other chunk,
    // gamma and colour profiles included, is skipped and changes no sample. An animation's
    // control is looked at, not kept.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, animationControl, 1);
    png_set_read_user_chunk_fn(png, reader, onUnknownChunk);
    // The format's own limit on the width and height, not libpng's lower default: how large
    // a picture may be is for the memory to decide.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
#ifdef PNG_APNG_SUPPORTED
    // A libpng that reads animations knows the control chunk itself.
    if (png_get_valid(png, info, PNG_INFO_acTL) != 0) reader->animated = true;
#endif
    // Each row of the file's samples starts with its filter byte.
    reader->input.budget.allowPicture(png_get_image_height(png, info),
                                      png_get_rowbytes(png, info) + 1);
}

enum class Kind { gray, gray16, rgba, rgba64, straightRGBA, straightRGBA64, paletted };

// Layout is the raster kind a file gives and the libpng transforms that produce its samples.
struct Layout {
    Kind kind;
    int bytesPerPixel;
    bool expandGray = false;  // sub-8-bit grey scaled to 8 bits
    bool alphaFromTRNS = false;
    bool grayToRGB = false;
    bool opaqueFiller = false;  // an alpha sample of all ones after R, G, B
    bool unpackIndices = false;
};

Layout layoutOf(int colorType, int depth, bool hasTRNS) {
    bool wide = depth == 16;
    Kind straight = wide ? Kind::straightRGBA64 : Kind::straightRGBA;
    int rgbaBytes = wide ? 8 : 4;
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            if (hasTRNS) {
                return {.kind = straight,
                        .bytesPerPixel = rgbaBytes,
                        .expandGray = !wide,
                        .alphaFromTRNS = true,
                        .grayToRGB = true};
            }
            if (wide) return {.kind = Kind::gray16, .bytesPerPixel = 2};
            return {.kind = Kind::gray, .bytesPerPixel = 1, .expandGray = true};
        case PNG_COLOR_TYPE_RGB:
            if (hasTRNS)
                return {.kind = straight, .bytesPerPixel = rgbaBytes, .alphaFromTRNS = true};
            return {.kind = wide ? Kind::rgba64 : Kind::rgba,
                    .bytesPerPixel = rgbaBytes,
                    .opaqueFiller = true};
        case PNG_COLOR_TYPE_PALETTE:
            return {.kind = Kind::paletted, .bytesPerPixel = 1, .unpackIndices = true};
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return {.kind = straight, .bytesPerPixel = rgbaBytes, .grayToRGB = true};
        default:
            return {.kind = straight, .bytesPerPixel = rgbaBytes};
    }
}

// Transforms asks libpng for a layout's samples and learns how it will deliver the rows.
struct Transforms {
    const Layout* layout;
    int passes;
    std::size_t rowBytes;
};

void setTransforms(png_structp png, png_infop info, void* context) {
    auto* t = static_cast<Transforms*>(context);
    const Layout& layout = *t->layout;
    if (layout.expandGray) png_set_expand_gray_1_2_4_to_8(png);
    if (layout.alphaFromTRNS) png_set_tRNS_to_alpha(png);
    if (layout.grayToRGB) png_set_gray_to_rgb(png);
    if (layout.opaqueFiller) png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
    if (layout.unpackIndices) png_set_packing(png);
    t->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    t->rowBytes = png_get_rowbytes(png, info);
}

// Rows is where the decoded rows go; an interlaced file fills them in several passes.
struct Rows {
    uint8_t* first;
    int64_t stride;
    png_uint_32 height;
    int passes;
    bool toTheEnd;  // read on to the end chunk
};

void readRows(png_structp png, png_infop info, void* context) {
    auto* rows = static_cast<const Rows*>(context);
    for (int pass = 0; pass < rows->passes; ++pass) {
        for (png_uint_32 y = 0; y < rows->height; ++y) {
            png_read_row(png, rows->first + int64_t{y} * rows->stride, nullptr);
        }
    }
    // Reading on to the end chunk catches a damaged checksum or a missing end. An
    // animation's default image is its first frame, and the frames after it, which may take
    // many times the picture's bytes, are left unread.
    if (rows->toTheEnd) png_read_end(png, info);
}

// palette gives the file's palette as premultiplied colours, with the alphas of its
// transparency chunk (entries past the chunk are opaque).
std::vector<Color> palette(png_structp png, png_infop info) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    std::vector<Color> colors;
    colors.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        uint8_t alpha = i < alphaCount ? alphas[i] : 255;
        colors.push_back(straightColor(entries[i].red, entries[i].green, entries[i].blue, alpha));
    }
    return colors;
}

// decodeRows makes the raster before libpng is set up for the rows, which makes it allocate
// rows of its own: a picture too large for the memory is refused before either is had.
template <class Raster, class... Args>
Result<std::unique_ptr<Image>> decodeRows(Reader& reader, const Layout& layout,
                                          const CallerMemory& caller, Args&&... args) {
    int64_t width = png_get_image_width(reader.png, reader.info);
    int64_t height = png_get_image_height(reader.png, reader.info);
    auto image = makeRaster<Raster>({width, height, layout.bytesPerPixel}, caller,
                                    rect(0, 0, width, height), std::forward<Args>(args)...);
    if (!image) return fail("png: " + image.error().text);
    Raster& raster = **image;
    Transforms t{&layout, 1, 0};
    if (!reader.run(setTransforms, &t)) return std::unexpected(reader.failure());
    // libpng writes rowBytes to each row; anything else would write past the raster's rows.
    if (t.rowBytes != static_cast<std::size_t>(raster.stride))
        return fail("png: unexpected row size");
    Rows rows{raster.pix.data(), raster.stride, static_cast<png_uint_32>(height), t.passes,
              !reader.animated};
    if (!reader.run(readRows, &rows)) return std::unexpected(reader.failure());
    return std::move(*image);
}

}  // namespace

Result<std::unique_ptr<Image>> decodePng(const ByteSource& read, const CallerMemory& caller) {
    Reader reader(read);
    if (!reader.info) return fail("png: out of memory");
    if (!reader.run(readInfo, &reader)) return std::unexpected(reader.failure());
    bool hasTRNS = png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
    Layout layout = layoutOf(png_get_color_type(reader.png, reader.info),
                             png_get_bit_depth(reader.png, reader.info), hasTRNS);
    switch (layout.kind) {
        case Kind::gray:
            return decodeRows<GrayImage>(reader, layout, caller);
        case Kind::gray16:
            return decodeRows<Gray16Image>(reader, layout, caller);
        case Kind::rgba:
            return decodeRows<RGBAImage>(reader, layout, caller);
        case Kind::rgba64:
            return decodeRows<RGBA64Image>(reader, layout, caller);
        case Kind::straightRGBA:
            return decodeRows<StraightRGBAImage>(reader, layout, caller);
        case Kind::straightRGBA64:
            return decodeRows<StraightRGBA64Image>(reader, layout, caller);
        case Kind::paletted:
            return decodeRows<PalettedImage>(reader, layout, caller,
                                             palette(reader.png, reader.info));
    }
    return fail("png: unsupported colour type");
}

}  // namespace walltint
