#pragma once

#include <cstdint>

namespace walltint {

// le16, le24 and le32 read an unsigned little-endian number of 2, 3 and 4 bytes, as the BMP
// and RIFF formats store them.
inline uint32_t le16(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
inline uint32_t le24(const unsigned char* p) {
    return le16(p) | uint32_t{p[2]} << 16;
}
inline uint32_t le32(const unsigned char* p) {
    return le24(p) | uint32_t{p[3]} << 24;
}

}  // namespace walltint
