#include "platform/jpeg.hpp"

#include <csetjmp>
#include <cstddef>
#include <optional>
#include <string>

// jpeglib.h needs FILE declared before it, and jerror.h lists some codes only once
// jpeglib.h has set up the configuration.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/raster_alloc.hpp"

namespace walltint {
namespace {

// ErrorTrap carries libjpeg's failures back to the guarded call that is running.
struct ErrorTrap {
    jpeg_error_mgr manager;  // first, so that libjpeg's err pointer also points at the trap
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// Samples of other than 8 bits are refused in these words whatever the library's version:
// libjpeg-turbo before 3.0 stops reading the header with its own, later versions read such a
// header and leave the refusal to classify.
constexpr const char* unsupportedPrecision = "unsupported sample precision %d";

[[noreturn]] void escape(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    if (cinfo->err->msg_code == JERR_BAD_PRECISION) {
        std::snprintf(trap->text, sizeof trap->text, unsupportedPrecision,
                      cinfo->err->msg_parm.i[0]);
    } else {
        cinfo->err->format_message(cinfo, trap->text);
    }
    std::longjmp(trap->jump, 1);
}

// isDamage tells the warnings after which libjpeg goes on with made-up data: left alone it
// "succeeds" on half a file and paints the rest grey.
bool isDamage(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

// onMessage keeps every message off standard error; level -1 is a warning, others trace.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && isDamage(cinfo->err->msg_code)) escape(cinfo);
}

using Step = void (*)(j_decompress_ptr, void*);

// guarded runs step, returning false when libjpeg failed inside it. The frames between the
// setjmp and a longjmp hold only trivially destructible data, so the jump skips no destructor.
bool guarded(j_decompress_ptr cinfo, Step step, void* context) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    if (setjmp(trap->jump)) return false;
    step(cinfo, context);
    return true;
}

// Decompressor owns libjpeg's state; destroying a never-created state is harmless.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorTrap trap{};

    Decompressor() {
        cinfo.err = jpeg_std_error(&trap.manager);
        trap.manager.error_exit = escape;
        trap.manager.emit_message = onMessage;
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }

    Failure failure() const { return Failure{std::string("jpeg: ") + trap.text}; }
};

struct Input {
    const unsigned char* data;
    unsigned long size;
};

void readHeader(j_decompress_ptr cinfo, void* context) {
    auto* input = static_cast<const Input*>(context);
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, input->data, input->size);
    jpeg_read_header(cinfo, TRUE);
}

// Rows is where whole decoded scanlines go, one after the other.
struct Rows {
    uint8_t* first;
    int64_t stride;
};

void readScanlines(j_decompress_ptr cinfo, void* context) {
    auto* rows = static_cast<const Rows*>(context);
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = rows->first + int64_t{cinfo->output_scanline} * rows->stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
}

// Planes is where the Y, Cb and Cr samples go, each plane padded to whole iMCU rows.
struct Planes {
    uint8_t* first[3];
    int64_t stride[3];
};

void readRawPlanes(j_decompress_ptr cinfo, void* context) {
    auto* planes = static_cast<const Planes*>(context);
    jpeg_start_decompress(cinfo);
    // At most four blocks of eight rows per component and iMCU row.
    JSAMPROW rows[3][4 * DCTSIZE];
    JSAMPARRAY components[3] = {rows[0], rows[1], rows[2]};
    for (JDIMENSION imcu = 0; imcu < cinfo->total_iMCU_rows; ++imcu) {
        for (int c = 0; c < 3; ++c) {
            int height = cinfo->comp_info[c].v_samp_factor * DCTSIZE;
            for (int r = 0; r < height; ++r) {
                rows[c][r] = planes->first[c] + (int64_t{imcu} * height + r) * planes->stride[c];
            }
        }
        jpeg_read_raw_data(cinfo, components, cinfo->max_v_samp_factor * DCTSIZE);
    }
    jpeg_finish_decompress(cinfo);
}

enum class Kind { gray, rgb, ycbcr, cmyk };

// Layout is what the file holds and how libjpeg is to read it.
struct Layout {
    Kind kind;
    J_COLOR_SPACE stored;
    J_COLOR_SPACE wanted;
    SubsampleRatio ratio = SubsampleRatio::r444;
};

// ratioOf gives the subsampling of a three-component file: the luma factors divided by the
// chroma factors, which must be the same for both chroma components.
std::optional<SubsampleRatio> ratioOf(const jpeg_component_info* comp) {
    const jpeg_component_info& y = comp[0];
    const jpeg_component_info& cb = comp[1];
    const jpeg_component_info& cr = comp[2];
    if (cb.h_samp_factor != cr.h_samp_factor || cb.v_samp_factor != cr.v_samp_factor ||
        y.h_samp_factor % cb.h_samp_factor != 0 || y.v_samp_factor % cb.v_samp_factor != 0) {
        return std::nullopt;
    }
    int h = y.h_samp_factor / cb.h_samp_factor;
    int v = y.v_samp_factor / cb.v_samp_factor;
    switch (h * 10 + v) {
        case 11:
            return SubsampleRatio::r444;
        case 21:
            return SubsampleRatio::r422;
        case 22:
            return SubsampleRatio::r420;
        case 12:
            return SubsampleRatio::r440;
        case 41:
            return SubsampleRatio::r411;
        case 42:
            return SubsampleRatio::r410;
        default:
            return std::nullopt;
    }
}

// isRGB tells a three-component file that stores R, G and B rather than Y, Cb and Cr.
bool isRGB(const jpeg_decompress_struct& cinfo) {
    if (cinfo.saw_JFIF_marker) return false;
    if (cinfo.saw_Adobe_marker && cinfo.Adobe_transform == 0) return true;
    const jpeg_component_info* comp = cinfo.comp_info;
    return comp[0].component_id == 'R' && comp[1].component_id == 'G' &&
           comp[2].component_id == 'B';
}

// classify decides the raster kind from the markers and components, not trusting libjpeg's
// own guess, which reads an Adobe transform of 1 with components "R", "G", "B" as YCbCr.
Result<Layout> classify(const jpeg_decompress_struct& cinfo) {
    if (cinfo.data_precision != 8) {
        char text[JMSG_LENGTH_MAX];
        std::snprintf(text, sizeof text, unsupportedPrecision, cinfo.data_precision);
        return fail(std::string("jpeg: ") + text);
    }
    switch (cinfo.num_components) {
        case 1:
            return Layout{Kind::gray, JCS_GRAYSCALE, JCS_GRAYSCALE};
        case 3: {
            if (isRGB(cinfo)) return Layout{Kind::rgb, JCS_RGB, JCS_EXT_RGBA};
            auto ratio = ratioOf(cinfo.comp_info);
            if (!ratio) return fail("jpeg: unsupported chroma subsampling");
            return Layout{Kind::ycbcr, JCS_YCbCr, JCS_YCbCr, *ratio};
        }
        case 4:
            if (!cinfo.saw_Adobe_marker)
                return fail("jpeg: four components without an Adobe marker");
            return Layout{Kind::cmyk, cinfo.Adobe_transform == 0 ? JCS_CMYK : JCS_YCCK, JCS_CMYK};
        default:
            return fail("jpeg: unsupported number of components " +
                        std::to_string(cinfo.num_components));
    }
}

// decodeScanlines reads a kind whose rows libjpeg writes whole into the raster's own samples,
// bytesPerPixel to a pixel.
template <class Raster>
Result<std::unique_ptr<Image>> decodeScanlines(Decompressor& d, int bytesPerPixel) {
    int64_t width = d.cinfo.image_width;
    int64_t height = d.cinfo.image_height;
    auto image = makeRaster<Raster>(width, height, bytesPerPixel, rect(0, 0, width, height));
    if (!image) return fail("jpeg: " + image.error().text);
    Rows rows{(*image)->pix.data(), (*image)->stride};
    if (!guarded(&d.cinfo, readScanlines, &rows)) return std::unexpected(d.failure());
    return std::move(*image);
}

Result<std::unique_ptr<Image>> decodeCMYK(Decompressor& d) {
    auto image = decodeScanlines<CMYKImage>(d, 4);
    if (!image) return image;
    // Adobe files store inverted inks (255 is none); keep the true amounts.
    auto& cmyk = static_cast<CMYKImage&>(**image);
    for (std::size_t i = 0; i < cmyk.pix.size(); ++i)
        cmyk.pix[i] = static_cast<uint8_t>(255 - cmyk.pix[i]);
    return image;
}

Result<std::unique_ptr<Image>> decodeYCbCr(Decompressor& d, SubsampleRatio ratio) {
    const jpeg_decompress_struct& cinfo = d.cinfo;
    // libjpeg writes whole blocks, so the planes reach to the end of the last iMCU row.
    auto plane = [&cinfo](int c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        return PlaneSize{int64_t{comp.width_in_blocks} * DCTSIZE,
                         int64_t{cinfo.total_iMCU_rows} * comp.v_samp_factor * DCTSIZE};
    };
    PlaneSize luma = plane(0);
    PlaneSize chroma = plane(1);
    int64_t width = cinfo.image_width;
    int64_t height = cinfo.image_height;
    // Chroma never outgrows luma, so three luma planes bound the whole allocation.
    auto image = makeRaster<YCbCrImage>(luma.stride, luma.rows, 3, rect(0, 0, width, height), ratio,
                                        luma, chroma);
    if (!image) return fail("jpeg: " + image.error().text);
    YCbCrImage& ycc = **image;
    Planes planes{{ycc.Y.data(), ycc.Cb.data(), ycc.Cr.data()},
                  {luma.stride, chroma.stride, chroma.stride}};
    if (!guarded(&d.cinfo, readRawPlanes, &planes)) return std::unexpected(d.failure());
    return std::move(*image);
}

}  // namespace

Result<std::unique_ptr<Image>> decodeJpeg(std::string_view data) {
    Decompressor d;
    Input input{reinterpret_cast<const unsigned char*>(data.data()), data.size()};
    if (!guarded(&d.cinfo, readHeader, &input)) return std::unexpected(d.failure());
    auto layout = classify(d.cinfo);
    if (!layout) return std::unexpected(layout.error());
    d.cinfo.jpeg_color_space = layout->stored;
    d.cinfo.out_color_space = layout->wanted;
    switch (layout->kind) {
        case Kind::gray:
            return decodeScanlines<GrayImage>(d, 1);
        case Kind::rgb:
            return decodeScanlines<RGBAImage>(d, 4);
        case Kind::cmyk:
            return decodeCMYK(d);
        case Kind::ycbcr:
            d.cinfo.raw_data_out = TRUE;
            return decodeYCbCr(d, layout->ratio);
    }
    return fail("jpeg: unsupported colour space");
}

}  // namespace walltint
