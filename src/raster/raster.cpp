#include "raster/raster.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "sys/pages.hpp"

namespace walltint {
namespace {

// sample16Of is the 16-bit sample of the same value as the 8-bit sample v.
uint16_t sample16Of(uint8_t v) {
    return static_cast<uint16_t>(v * 0x101);
}

// premultiply scales a straight 16-bit component by a 16-bit alpha.
uint16_t premultiply(uint32_t v, uint32_t a) {
    return static_cast<uint16_t>(v * a / 0xffff);
}

// unpremultiply returns a premultiplied 16-bit component to straight form.
uint16_t unpremultiply(uint32_t v, uint32_t a) {
    return a == 0 ? 0 : static_cast<uint16_t>(v * 0xffff / a);
}

// luma16 is the 16-bit grey of a premultiplied colour (JFIF weights, fixed point).
uint16_t luma16(Color c) {
    uint32_t y =
        (19595 * uint32_t{c.r} + 38470 * uint32_t{c.g} + 7471 * uint32_t{c.b} + (1 << 15)) >> 16;
    return static_cast<uint16_t>(y);
}

}  // namespace

namespace {

std::atomic<std::size_t> mappedBytes{0};

std::size_t pagesOf(std::size_t size) {
    return (size + pageBytes() - 1) / pageBytes() * pageBytes();
}

// mapHuge maps length bytes (whole pages) from a huge-page boundary and asks for huge pages
// there, or null. The boundary is found in a mapping a huge page longer, whose ends are then
// given back; where the longer one does not fit, the block starts where the system puts it.
uint8_t* mapHuge(std::size_t length) {
    auto map = [](std::size_t n) {
        void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    };
    uint8_t* block = nullptr;
    const std::size_t hugePage = hugePageBytes();
    if (uint8_t* wide = map(length + hugePage)) {
        auto at = reinterpret_cast<std::uintptr_t>(wide);
        std::size_t head = (hugePage - at % hugePage) % hugePage;
        if (head > 0) ::munmap(wide, head);
        ::munmap(wide + head + length, hugePage - head);
        block = wide + head;
    } else if (!(block = map(length))) {
        return nullptr;
    }
    // Advice that the system does not take leaves ordinary pages, which work the same.
    ::madvise(block, length, MADV_HUGEPAGE);
    mappedBytes += length;
    return block;
}

}  // namespace

std::size_t mappedBlockBytes() {
    return mappedBytes.load();
}

// AddressSanitizer checks every access to the heap's blocks and none to a mapping, so under
// it every block comes from its allocator, which also stands in for a machine short of memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ownMappings = false;
#else
constexpr bool ownMappings = true;
#endif

Bytes::Bytes(std::size_t size) : size_(size) {
    if (ownMappings && size >= hugePageBytes()) {
        std::size_t length = pagesOf(size);
        data_ = {mapHuge(length), BlockRelease{length}};
    } else {
        data_.reset(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)));
    }
    if (!data_) throw std::bad_alloc();
}

void BlockRelease::operator()(uint8_t* p) const {
    if (mapped > 0) {
        ::munmap(p, mapped);
        mappedBytes -= mapped;
    } else {
        std::free(p);
    }
}

Bytes Bytes::reuse(Bytes&& block, std::size_t size) {
    if (size > block.size_) {
        // Too small to serve: freed before fresh zeroed memory is asked for.
        Bytes{std::move(block)};
        return Bytes(size);
    }
    Bytes bytes = std::move(block);
    // Shrinking keeps the block where it is, and gives its tail pages back at once.
    if (std::size_t mapped = bytes.data_.get_deleter().mapped; mapped == 0) {
        uint8_t* data = bytes.data_.release();
        if (auto* shrunk = static_cast<uint8_t*>(std::realloc(data, size ? size : 1)))
            data = shrunk;
        bytes.data_.reset(data);
    } else if (mapped > pagesOf(size)) {
        std::size_t kept = std::max(pagesOf(size), pageBytes());
        ::munmap(bytes.data() + kept, mapped - kept);
        mappedBytes -= mapped - kept;
        bytes.data_.get_deleter().mapped = kept;
    }
    bytes.size_ = size;
    return bytes;
}

Color RGBAImage::at(int64_t x, int64_t y) const {
    const uint8_t* p = pix.data() + pixOffset(x, y);
    return {sample16Of(p[0]), sample16Of(p[1]), sample16Of(p[2]), sample16Of(p[3])};
}

void RGBAImage::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y)) return;
    uint8_t* p = pix.data() + pixOffset(x, y);
    p[0] = static_cast<uint8_t>(c.r >> 8);
    p[1] = static_cast<uint8_t>(c.g >> 8);
    p[2] = static_cast<uint8_t>(c.b >> 8);
    p[3] = static_cast<uint8_t>(c.a >> 8);
}

Color straightColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint32_t a16 = sample16Of(a);
    return {premultiply(sample16Of(r), a16), premultiply(sample16Of(g), a16),
            premultiply(sample16Of(b), a16), static_cast<uint16_t>(a16)};
}

Color StraightRGBAImage::at(int64_t x, int64_t y) const {
    const uint8_t* p = pix.data() + pixOffset(x, y);
    return straightColor(p[0], p[1], p[2], p[3]);
}

void StraightRGBAImage::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y)) return;
    uint8_t* p = pix.data() + pixOffset(x, y);
    p[0] = static_cast<uint8_t>(unpremultiply(c.r, c.a) >> 8);
    p[1] = static_cast<uint8_t>(unpremultiply(c.g, c.a) >> 8);
    p[2] = static_cast<uint8_t>(unpremultiply(c.b, c.a) >> 8);
    p[3] = static_cast<uint8_t>(c.a >> 8);
}

Color RGBA64Image::at(int64_t x, int64_t y) const {
    const uint8_t* p = pix.data() + pixOffset(x, y);
    return {load16(p), load16(p + 2), load16(p + 4), load16(p + 6)};
}

void RGBA64Image::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y)) return;
    uint8_t* p = pix.data() + pixOffset(x, y);
    store16(p, c.r);
    store16(p + 2, c.g);
    store16(p + 4, c.b);
    store16(p + 6, c.a);
}

Color StraightRGBA64Image::at(int64_t x, int64_t y) const {
    const uint8_t* p = pix.data() + pixOffset(x, y);
    uint32_t a = load16(p + 6);
    return {premultiply(load16(p), a), premultiply(load16(p + 2), a), premultiply(load16(p + 4), a),
            static_cast<uint16_t>(a)};
}

void StraightRGBA64Image::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y)) return;
    uint8_t* p = pix.data() + pixOffset(x, y);
    store16(p, unpremultiply(c.r, c.a));
    store16(p + 2, unpremultiply(c.g, c.a));
    store16(p + 4, unpremultiply(c.b, c.a));
    store16(p + 6, c.a);
}

Color GrayImage::at(int64_t x, int64_t y) const {
    uint16_t v = sample16Of(pix[static_cast<std::size_t>(pixOffset(x, y))]);
    return {v, v, v, 0xffff};
}

void GrayImage::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y)) return;
    pix[static_cast<std::size_t>(pixOffset(x, y))] = static_cast<uint8_t>(luma16(c) >> 8);
}

Color Gray16Image::at(int64_t x, int64_t y) const {
    uint16_t v = load16(pix.data() + pixOffset(x, y));
    return {v, v, v, 0xffff};
}

void Gray16Image::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y)) return;
    store16(pix.data() + pixOffset(x, y), luma16(c));
}

Color PalettedImage::at(int64_t x, int64_t y) const {
    std::size_t index = pix[static_cast<std::size_t>(pixOffset(x, y))];
    return index < palette.size() ? palette[index] : Color{};
}

void PalettedImage::set(int64_t x, int64_t y, Color c) {
    if (!rect.contains(x, y) || palette.empty()) return;
    auto distance = [&c](Color e) {
        auto d = [](uint16_t u, uint16_t v) {
            int64_t diff = int64_t{u} - int64_t{v};
            return static_cast<uint64_t>(diff * diff);
        };
        return d(c.r, e.r) + d(c.g, e.g) + d(c.b, e.b) + d(c.a, e.a);
    };
    std::size_t best = 0;
    uint64_t bestDistance = std::numeric_limits<uint64_t>::max();
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
        uint64_t d = distance(palette[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    pix[static_cast<std::size_t>(pixOffset(x, y))] = static_cast<uint8_t>(best);
}

Color CMYKImage::at(int64_t x, int64_t y) const {
    const uint8_t* p = pix.data() + pixOffset(x, y);
    uint32_t w = 0xffff - uint32_t{p[3]} * 0x101;
    auto channel = [w](uint8_t ink) {
        return static_cast<uint16_t>((0xffff - uint32_t{ink} * 0x101) * w / 0xffff);
    };
    return {channel(p[0]), channel(p[1]), channel(p[2]), 0xffff};
}

namespace {

// chromaPlaneSize covers every column and row that a luma sample of r maps to. The chroma
// index divides truncating toward zero, so the first and last samples bound the range: on
// negative coordinates -1 and 1 both map to chroma column 0.
PlaneSize chromaPlaneSize(Rect r, SubsampleRatio ratio) {
    if (r.empty()) return {};
    Point d = chromaDivisors(ratio);
    return {(r.Max.X - 1) / d.X - r.Min.X / d.X + 1, (r.Max.Y - 1) / d.Y - r.Min.Y / d.Y + 1};
}

}  // namespace

YCbCrImage::YCbCrImage(Rect r, SubsampleRatio subsampling)
    : YCbCrImage(r, subsampling, r.empty() ? PlaneSize{} : PlaneSize{r.dx(), r.dy()},
                 chromaPlaneSize(r, subsampling)) {}

YCbCrImage::YCbCrImage(Rect r, SubsampleRatio subsampling, PlaneSize luma, PlaneSize chroma)
    : Y(static_cast<std::size_t>(luma.stride * luma.rows)),
      Cb(static_cast<std::size_t>(chroma.stride * chroma.rows)),
      Cr(static_cast<std::size_t>(chroma.stride * chroma.rows)),
      yStride(luma.stride),
      cStride(chroma.stride),
      ratio(subsampling),
      rect(r) {}

Color YCbCrImage::at(int64_t x, int64_t y) const {
    // Full-range BT.601 to 16-bit RGB in fixed point with 16 fractional bits.
    int32_t yy = int32_t{Y[static_cast<std::size_t>(yOffset(x, y))]} * 0x10101;
    std::size_t c = static_cast<std::size_t>(cOffset(x, y));
    int32_t cb = int32_t{Cb[c]} - 128;
    int32_t cr = int32_t{Cr[c]} - 128;
    auto clamp16 = [](int32_t v) {
        if (v < 0) return uint16_t{0};
        if (v > 0xffffff) return uint16_t{0xffff};
        return static_cast<uint16_t>(v >> 8);
    };
    return {clamp16(yy + 91881 * cr), clamp16(yy - 22554 * cb - 46802 * cr),
            clamp16(yy + 116130 * cb), 0xffff};
}

}  // namespace walltint
