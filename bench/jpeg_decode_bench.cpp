// Decoding a 4K 4:2:0 photograph: decodeJpeg against libjpeg's own raw decode of the same
// file, which is the least any decoder built on it can do.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "platform/jpeg.hpp"

namespace {

constexpr int width = 3840;
constexpr int height = 2160;

// photoRows is photo-like content: smooth shading, edges and a grain of noise that keeps
// the entropy coder busy the way a real picture does.
std::vector<uint8_t> photoRows() {
    std::vector<uint8_t> rgb(std::size_t{width} * height * 3);
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            int grain = static_cast<int>(noise % 17) - 8;
            double sky = 0.5 + 0.5 * std::sin(x * 0.003 + y * 0.002);
            int edge = (x / 240 + y / 180) % 2 ? 40 : 0;
            uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            auto clamp = [](double v) {
                return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            p[0] = clamp(60 + 150 * sky + edge + grain);
            p[1] = clamp(90 + 100 * std::cos(y * 0.004) + grain);
            p[2] = clamp(200 - 120 * sky - edge + grain);
        }
    }
    return rgb;
}

// photoJpeg encodes the photo once, at quality 90 with libjpeg's default 4:2:0 sampling.
const std::string& photoJpeg() {
    static const std::string file = [] {
        std::vector<uint8_t> rgb = photoRows();
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = width;
        cinfo.image_height = height;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = &rgb[std::size_t{cinfo.next_scanline} * width * 3];
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::string bytes(reinterpret_cast<char*>(out), size);
        std::free(out);
        return bytes;
    }();
    return file;
}

void decodeJpeg420(benchmark::State& state) {
    const std::string& file = photoJpeg();
    for (auto _ : state) {
        auto image = walltint::decodeJpeg(file);
        if (!image) state.SkipWithError(image.error().text.c_str());
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
BENCHMARK(decodeJpeg420)->Unit(benchmark::kMillisecond);

// The baseline: plain libjpeg, raw planes into freshly allocated padded buffers.
void libjpegRawDecode420(benchmark::State& state) {
    const std::string& file = photoJpeg();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.raw_data_out = TRUE;
        jpeg_start_decompress(&cinfo);
        uint8_t* planes[3];
        std::size_t strides[3];
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            strides[c] = std::size_t{comp.width_in_blocks} * DCTSIZE;
            std::size_t rows = std::size_t{cinfo.total_iMCU_rows} * comp.v_samp_factor * DCTSIZE;
            planes[c] = static_cast<uint8_t*>(std::malloc(strides[c] * rows));
        }
        JSAMPROW rows[3][4 * DCTSIZE];
        JSAMPARRAY components[3] = {rows[0], rows[1], rows[2]};
        for (JDIMENSION imcu = 0; imcu < cinfo.total_iMCU_rows; ++imcu) {
            for (int c = 0; c < 3; ++c) {
                int n = cinfo.comp_info[c].v_samp_factor * DCTSIZE;
                for (int r = 0; r < n; ++r)
                    rows[c][r] = planes[c] + (std::size_t{imcu} * n + r) * strides[c];
            }
            jpeg_read_raw_data(&cinfo, components, cinfo.max_v_samp_factor * DCTSIZE);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(planes[0][0]);
        for (uint8_t* plane : planes) std::free(plane);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
BENCHMARK(libjpegRawDecode420)->Unit(benchmark::kMillisecond);

}  // namespace
