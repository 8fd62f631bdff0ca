#pragma once

// JPEG files made in memory with libjpeg's own compressor, for the tests and the benchmarks.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace walltint::test {

// encodeJpeg compresses samples, height rows of width pixels of components bytes each (1 for
// grey, 3 for RGB), with libjpeg's defaults as configure leaves them.
inline std::string encodeJpeg(const std::vector<uint8_t>& samples, int width, int height,
                              int components,
                              const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the row, though its type says otherwise.
        JSAMPROW row = const_cast<JSAMPLE*>(&samples[cinfo.next_scanline * stride]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string file(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return file;
}

}  // namespace walltint::test
