#include "codec/jpeg.hpp"

#include <array>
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

#include "codec/read_budget.hpp"
#include "raster/raster_alloc.hpp"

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

// leave ends the guarded call that is running, its failure text already in the trap.
[[noreturn]] void leave(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

[[noreturn]] void escape(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    if (cinfo->err->msg_code == JERR_BAD_PRECISION) {
        std::snprintf(trap->text, sizeof trap->text, unsupportedPrecision,
                      cinfo->err->msg_parm.i[0]);
    } else {
        cinfo->err->format_message(cinfo, trap->text);
    }
    leave(cinfo);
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

// maxScans bounds the scans of a file. Real encoders write a dozen or so, but every scan of a
// progressive file makes libjpeg go over all the picture's coefficients again: a few
// megabytes of repeated scans would keep the run busy for minutes.
constexpr int maxScans = 500;

// A scan costs a pass over every block of its components, however few bytes it holds, so
// the scans of a large picture are bounded by their blocks too: together they may go over
// the picture's blocks freePasses times, where real files take about 6, and blocksPerByte
// more blocks for each byte of the file read, as a file with more to say is larger.
constexpr uint64_t freePasses = 16;
constexpr uint64_t blocksPerByte = 64;

// ScanWork counts the blocks that the scans read so far go over.
struct ScanWork {
    jpeg_progress_mgr manager;  // first, so that libjpeg's progress pointer also points here
    const ReadBudget* budget;
    int scan = 0;  // the last scan counted
    uint64_t blocks = 0;
};

uint64_t blocksOf(const jpeg_component_info& c) {
    return uint64_t{c.width_in_blocks} * c.height_in_blocks;
}

// stop ends the guarded call that is running, failing with "jpeg: " and text.
[[noreturn]] void stop(j_common_ptr cinfo, const char* text) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    std::snprintf(trap->text, sizeof trap->text, "%s", text);
    leave(cinfo);
}

// onProgress is called while libjpeg reads the scans, each new one counted before it is read.
void onProgress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* work = reinterpret_cast<ScanWork*>(cinfo->progress);
    if (cinfo->input_scan_number == work->scan) return;
    work->scan = cinfo->input_scan_number;
    if (work->scan > maxScans) {
        char text[JMSG_LENGTH_MAX];
        std::snprintf(text, sizeof text, "too many scans: more than %d", maxScans);
        stop(common, text);
    }
    uint64_t picture = 0;
    for (int c = 0; c < cinfo->num_components; ++c) picture += blocksOf(cinfo->comp_info[c]);
    for (int c = 0; c < cinfo->comps_in_scan; ++c)
        work->blocks += blocksOf(*cinfo->cur_comp_info[c]);
    if (work->blocks > freePasses * picture + blocksPerByte * work->budget->used())
        stop(common, "too many scans for the picture and the file's size");
}

// FileSource feeds libjpeg from a ByteSource a buffer at a time, so that memory holds the
// buffer, never the whole file, and reading ends soon after the picture does. libjpeg looks
// for a marker a byte at a time, through whatever lies before it, so the reads are bounded
// by what the picture can need.
struct FileSource {
    jpeg_source_mgr manager;  // first, so that libjpeg's src pointer also points at the source
    ReadBudget* read;
    std::optional<Failure> failure;  // a failed read, which stands for the decode's own text
    std::array<JOCTET, 65536> buffer;

    // refill reads the next piece into the buffer and gives its length, 0 at the end of the
    // input or when the read failed.
    std::size_t refill() {
        auto count = read->read(buffer);
        if (!count) failure = count.error();
        return count.value_or(0);
    }
};

boolean fillInput(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    std::size_t count = source->refill();
    if (source->failure) leave(reinterpret_cast<j_common_ptr>(cinfo));
    if (count == 0) {
        // As libjpeg's own sources do: warn, then end the data with an end-of-image marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillInput(cinfo);
    }
    if (count <= 0) return;
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

using Step = void (*)(j_decompress_ptr, void*);

// guarded runs step, returning false when libjpeg failed inside it. The frames between the
// setjmp and a longjmp hold only trivially destructible data, so the jump skips no destructor.
bool guarded(j_decompress_ptr cinfo, Step step, void* context) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    if (setjmp(trap->jump)) return false;
    step(cinfo, context);
    return true;
}

// Decompressor owns libjpeg's state and its input; destroying a never-created state is
// harmless.
struct Decompressor {
    ReadBudget budget;
    jpeg_decompress_struct cinfo{};
    ErrorTrap trap{};
    ScanWork progress{};
    FileSource source{};

    explicit Decompressor(const ByteSource& read) : budget(read, "jpeg") {
        cinfo.err = jpeg_std_error(&trap.manager);
        trap.manager.error_exit = escape;
        trap.manager.emit_message = onMessage;
        progress.manager.progress_monitor = onProgress;
        progress.budget = &budget;
        source.manager.init_source = initSource;
        source.manager.fill_input_buffer = fillInput;
        source.manager.skip_input_data = skipInput;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = termSource;
        source.read = &budget;
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }

    Failure failure() const {
        if (source.failure) return *source.failure;
        return Failure{std::string("jpeg: ") + trap.text};
    }
};

void readHeader(j_decompress_ptr cinfo, void* context) {
    jpeg_create_decompress(cinfo);
    auto* d = static_cast<Decompressor*>(context);
    cinfo->src = &d->source.manager;
    cinfo->progress = &d->progress.manager;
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
Result<std::unique_ptr<Image>> decodeScanlines(Decompressor& d, int bytesPerPixel,
                                               const CallerMemory& caller) {
    int64_t width = d.cinfo.image_width;
    int64_t height = d.cinfo.image_height;
    auto image =
        makeRaster<Raster>({width, height, bytesPerPixel}, caller, rect(0, 0, width, height));
    if (!image) return fail("jpeg: " + image.error().text);
    Rows rows{(*image)->pix.data(), (*image)->stride};
    if (!guarded(&d.cinfo, readScanlines, &rows)) return std::unexpected(d.failure());
    return std::move(*image);
}

Result<std::unique_ptr<Image>> decodeCMYK(Decompressor& d, const CallerMemory& caller) {
    auto image = decodeScanlines<CMYKImage>(d, 4, caller);
    if (!image) return image;
    // Adobe files store inverted inks (255 is none); keep the true amounts.
    auto& cmyk = static_cast<CMYKImage&>(**image);
    for (std::size_t i = 0; i < cmyk.pix.size(); ++i)
        cmyk.pix[i] = static_cast<uint8_t>(255 - cmyk.pix[i]);
    return image;
}

Result<std::unique_ptr<Image>> decodeYCbCr(Decompressor& d, SubsampleRatio ratio,
                                           const CallerMemory& caller) {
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
    RasterSize size{.width = width,
                    .height = height,
                    .bytesPerPixel = 3,
                    .storedWidth = luma.stride,
                    .storedHeight = luma.rows};
    auto image =
        makeRaster<YCbCrImage>(size, caller, rect(0, 0, width, height), ratio, luma, chroma);
    if (!image) return fail("jpeg: " + image.error().text);
    YCbCrImage& ycc = **image;
    Planes planes{{ycc.Y.data(), ycc.Cb.data(), ycc.Cr.data()},
                  {luma.stride, chroma.stride, chroma.stride}};
    if (!guarded(&d.cinfo, readRawPlanes, &planes)) return std::unexpected(d.failure());
    return std::move(*image);
}

}  // namespace

Result<std::unique_ptr<Image>> decodeJpeg(const ByteSource& read, const CallerMemory& caller) {
    Decompressor d(read);
    if (!guarded(&d.cinfo, readHeader, &d)) return std::unexpected(d.failure());
    d.budget.allowPicture(d.cinfo.image_height,
                          uint64_t{d.cinfo.image_width} * unsigned(d.cinfo.num_components));
    auto layout = classify(d.cinfo);
    if (!layout) return passOn(layout);
    d.cinfo.jpeg_color_space = layout->stored;
    d.cinfo.out_color_space = layout->wanted;
    switch (layout->kind) {
        case Kind::gray:
            return decodeScanlines<GrayImage>(d, 1, caller);
        case Kind::rgb:
            return decodeScanlines<RGBAImage>(d, 4, caller);
        case Kind::cmyk:
            return decodeCMYK(d, caller);
        case Kind::ycbcr:
            d.cinfo.raw_data_out = TRUE;
            return decodeYCbCr(d, layout->ratio, caller);
    }
    return fail("jpeg: unsupported colour space");
}

}  // namespace walltint
