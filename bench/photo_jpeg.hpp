#pragma once

// A 4K photograph as a JPEG, made once per benchmark program: the picture the decoder and
// the stages of a cold run are timed on when no other picture is given.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/jpeg_encode.hpp"

namespace walltint::bench {

inline constexpr int width = 3840;
inline constexpr int height = 2160;

// photoRows is photo-like content: smooth shading, edges and a grain of noise that keeps
// the entropy coder busy the way a real picture does.
inline std::vector<uint8_t> photoRows() {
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
inline const std::string& photoJpeg() {
    static const std::string file =
        test::encodeJpeg(photoRows(), width, height, 3,
                         [](jpeg_compress_struct& cinfo) { jpeg_set_quality(&cinfo, 90, TRUE); });
    return file;
}

}  // namespace walltint::bench
