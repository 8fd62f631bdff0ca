// Decoding a 4K 4:2:0 photograph: decodeJpeg against libjpeg's own raw decode of the same
// file, which is the least any decoder built on it can do.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "codec/jpeg.hpp"
#include "photo_jpeg.hpp"
#include "support/in_memory.hpp"

namespace {

using walltint::bench::height;
using walltint::bench::photoJpeg;
using walltint::bench::width;

void decodeJpeg420(benchmark::State& state) {
    // The first call encodes the photograph, so it has to come before the loop or that work would
    // be timed.
    const std::string& file = photoJpeg();
    for (auto _ : state) {
        auto image = walltint::decodeJpeg(walltint::bytesOf(file), {});
        if (!image) state.SkipWithError(image.error().text.c_str());
        benchmark::DoNotOptimize(image);
    }
    // The rate counts one byte per pixel, 3840 * 2160 = 8294400 an iteration, whatever the planes
    // hold; both benchmarks count alike, so their rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
BENCHMARK(decodeJpeg420)->Unit(benchmark::kMillisecond);

// The baseline: plain libjpeg, raw planes into freshly allocated padded buffers.
void libjpegRawDecode420(benchmark::State& state) {
    const std::string& file = photoJpeg();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr err{};
        // The error manager must be in place before jpeg_create_decompress, which already reports
        // failures through it. The standard one ends the process on a fatal error, so no call
        // below checks for one.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // Raw output skips upsampling and colour conversion. It must be set between reading the
        // header, which resets the decoding parameters, and starting the decompressor.
        cinfo.raw_data_out = TRUE;
        jpeg_start_decompress(&cinfo);
        uint8_t* planes[3];
        std::size_t strides[3];
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            strides[c] = std::size_t{comp.width_in_blocks} * DCTSIZE;
            // Whole iMCU rows are allocated because raw decoding writes whole blocks: 2160 lines
            // make 135 iMCU rows, so luma gets 135 * 2 * 8 = 2160 rows and each chroma plane 135 *
            // 8 = 1080.
            std::size_t rows = std::size_t{cinfo.total_iMCU_rows} * comp.v_samp_factor * DCTSIZE;
            planes[c] = static_cast<uint8_t*>(std::malloc(strides[c] * rows));
        }
        // Sampling factors go up to 4, so 4 * DCTSIZE pointers hold any component's share of an
        // iMCU row.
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
