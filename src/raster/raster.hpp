#pragma once

// In-memory rasters. Every kind is a plain record of sample bytes, a row stride and its
// rectangle, with the first stored pixel at rect.Min; pixOffset is the one place that
// turns a point into a byte offset. 16-bit samples are stored high byte first.
//
// The filter engine reads and writes the bytes of the known kinds directly; the colour
// interface (at, set) serves kinds it does not know and the tests' reference paths.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace walltint {

// Point is an integer position.
struct Point {
    int64_t X = 0;
    int64_t Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Rect is the rectangle from Min (inclusive) to Max (exclusive).
struct Rect {
    Point Min;
    Point Max;

    int64_t dx() const { return Max.X - Min.X; }
    int64_t dy() const { return Max.Y - Min.Y; }
    bool empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
    bool contains(int64_t x, int64_t y) const {
        return Min.X <= x && x < Max.X && Min.Y <= y && y < Max.Y;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// rect is a shorthand for the rectangle (x0, y0)-(x1, y1).
inline Rect rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return Rect{{x0, y0}, {x1, y1}};
}

// Color is a colour as 16-bit red, green, blue and alpha, premultiplied by alpha.
struct Color {
    uint16_t r = 0;
    uint16_t g = 0;
    uint16_t b = 0;
    uint16_t a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// Image is a raster that can tell its rectangle and the colour at a point inside it.
class Image {
public:
    virtual ~Image() = default;
    virtual Rect bounds() const = 0;
    virtual Color at(int64_t x, int64_t y) const = 0;
};

// DrawableImage is an Image that can also store a colour, converting it to its own format.
class DrawableImage : public Image {
public:
    virtual void set(int64_t x, int64_t y, Color c) = 0;
};

// mappedBlockBytes is what the blocks of Bytes that are mappings of their own hold at the
// moment: the heap's statistics do not see them.
std::size_t mappedBlockBytes();

// BlockRelease frees a block of Bytes: mapped bytes from its start are unmapped, none means
// calloc's.
struct BlockRelease {
    std::size_t mapped = 0;
    void operator()(uint8_t* p) const;
};

// Bytes is an owned, zeroed sample array. A block of a huge page or more is a mapping of its
// own, starting on a huge-page boundary and asking for huge pages, which cost one fault per
// huge page (2 MB on x86-64) instead of one per page when first written; it comes as fresh
// zero pages, without clearing, and goes back to the system when freed. Smaller blocks come
// from calloc.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::size_t size);
    // reuse takes over the memory of block, cut to its first size bytes, the rest going back
    // to the system (a block smaller than size gives way to a fresh one). The bytes keep
    // what block held, so they serve only a buffer whose every byte is written before it
    // is read; memory that a temporary has already faulted in spares a fresh block's faults.
    static Bytes reuse(Bytes&& block, std::size_t size);

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    uint8_t& operator[](std::size_t i) { return data_[i]; }
    uint8_t operator[](std::size_t i) const { return data_[i]; }

private:
    std::unique_ptr<uint8_t[], BlockRelease> data_;
    std::size_t size_ = 0;
};

// PackedImage holds what every interleaved kind shares: samples, stride and rectangle. Base
// is DrawableImage for the kinds that store colours, Image for those only read.
template <int BytesPerPixel, class Base = DrawableImage>
struct PackedImage : Base {
    static constexpr int bytesPerPixel = BytesPerPixel;

    Bytes pix;
    int64_t stride = 0;
    Rect rect;

    PackedImage() = default;
    explicit PackedImage(Rect r)
        : pix(sizeFor(r)), stride(r.empty() ? 0 : r.dx() * BytesPerPixel), rect(r) {}

    static std::size_t sizeFor(Rect r) {
        return static_cast<std::size_t>(r.empty() ? 0 : r.dx() * r.dy() * BytesPerPixel);
    }

    Rect bounds() const override { return rect; }
    int64_t pixOffset(int64_t x, int64_t y) const {
        return (y - rect.Min.Y) * stride + (x - rect.Min.X) * BytesPerPixel;
    }
};

// RGBAImage holds 8-bit R, G, B, A, with colour premultiplied by alpha.
struct RGBAImage final : PackedImage<4> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
    void set(int64_t x, int64_t y, Color c) override;
};

// StraightRGBAImage holds 8-bit R, G, B, A, with straight (not premultiplied) colour.
struct StraightRGBAImage final : PackedImage<4> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
    void set(int64_t x, int64_t y, Color c) override;
};

// RGBA64Image holds 16-bit R, G, B, A, with colour premultiplied by alpha.
struct RGBA64Image final : PackedImage<8> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
    void set(int64_t x, int64_t y, Color c) override;
};

// StraightRGBA64Image holds 16-bit R, G, B, A, with straight colour.
struct StraightRGBA64Image final : PackedImage<8> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
    void set(int64_t x, int64_t y, Color c) override;
};

// GrayImage holds one 8-bit grey sample per pixel.
struct GrayImage final : PackedImage<1> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
    void set(int64_t x, int64_t y, Color c) override;
};

// Gray16Image holds one 16-bit grey sample per pixel.
struct Gray16Image final : PackedImage<2> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
    void set(int64_t x, int64_t y, Color c) override;
};

// PalettedImage holds one 8-bit index per pixel into its palette.
struct PalettedImage final : PackedImage<1> {
    std::vector<Color> palette;

    PalettedImage() = default;
    PalettedImage(Rect r, std::vector<Color> p) : PackedImage(r), palette(std::move(p)) {}
    // An index past the palette reads as transparent black.
    Color at(int64_t x, int64_t y) const override;
    // Stores the index of the nearest palette colour (squared distance, lowest index wins).
    void set(int64_t x, int64_t y, Color c) override;
};

// CMYKImage holds 8-bit cyan, magenta, yellow and black; it is read through its colours.
struct CMYKImage final : PackedImage<4, Image> {
    using PackedImage::PackedImage;
    Color at(int64_t x, int64_t y) const override;
};

// PlaneSize is the row stride and the row count allocated for one sample plane.
struct PlaneSize {
    int64_t stride = 0;
    int64_t rows = 0;
};

// SubsampleRatio is the chroma subsampling of a YCbCrImage, in this fixed order.
enum class SubsampleRatio : int { r444, r422, r420, r440, r411, r410 };

// YCbCrImage holds full-range Y, Cb and Cr planes; Cb and Cr share one stride and are
// subsampled by ratio. It is read only.
struct YCbCrImage final : Image {
    Bytes Y;
    Bytes Cb;
    Bytes Cr;
    int64_t yStride = 0;
    int64_t cStride = 0;
    SubsampleRatio ratio = SubsampleRatio::r444;
    Rect rect;

    YCbCrImage() = default;
    // Allocates planes of exactly the sizes the rectangle and ratio need.
    YCbCrImage(Rect r, SubsampleRatio ratio);
    // Allocates planes of the given sizes, which must cover what the rectangle and ratio
    // need; decoders that write whole blocks pass their padded sizes.
    YCbCrImage(Rect r, SubsampleRatio ratio, PlaneSize luma, PlaneSize chroma);

    Rect bounds() const override { return rect; }
    Color at(int64_t x, int64_t y) const override;
    int64_t yOffset(int64_t x, int64_t y) const {
        return (y - rect.Min.Y) * yStride + (x - rect.Min.X);
    }
    // cOffset is the index in the Cb and Cr planes of the sample of (x, y).
    int64_t cOffset(int64_t x, int64_t y) const;
    // cOffset with d, the chromaDivisors of ratio, lets a caller that knows the ratio at
    // compile time divide by constants. The divisions truncate toward zero.
    int64_t cOffset(int64_t x, int64_t y, Point d) const {
        return (y / d.Y - rect.Min.Y / d.Y) * cStride + (x / d.X - rect.Min.X / d.X);
    }
};

// chromaDivisors gives how many columns and rows share one chroma sample under ratio; a
// value outside the enumeration counts as r444.
constexpr Point chromaDivisors(SubsampleRatio ratio) {
    switch (ratio) {
        case SubsampleRatio::r422:
            return {2, 1};
        case SubsampleRatio::r420:
            return {2, 2};
        case SubsampleRatio::r440:
            return {1, 2};
        case SubsampleRatio::r411:
            return {4, 1};
        case SubsampleRatio::r410:
            return {4, 2};
        case SubsampleRatio::r444:
            break;
    }
    return {1, 1};
}

inline int64_t YCbCrImage::cOffset(int64_t x, int64_t y) const {
    return cOffset(x, y, chromaDivisors(ratio));
}

// straightColor is the premultiplied Color of straight 8-bit samples.
Color straightColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// load16 and store16 read and write a 16-bit sample, high byte first.
inline uint16_t load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline void store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

}  // namespace walltint
