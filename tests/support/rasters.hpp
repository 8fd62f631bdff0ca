#pragma once

// Pictures of every raster kind for the tests and the fuzz targets: small rows of given
// samples, and whole rasters whose samples come from a SampleSource, listed once in
// rasterKinds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "raster/raster.hpp"

namespace walltint::test {

// SampleSource hands out the samples of a raster being built, in the order the builders
// below ask for them. The plain source takes each sample from the next bytes; a test may
// skew alpha and colour toward the values that matter.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual uint8_t byte() = 0;
    // word is two bytes, the first the high one.
    virtual uint16_t word() {
        uint8_t high = byte();
        return static_cast<uint16_t>(high << 8 | byte());
    }
    virtual uint8_t alpha8() { return byte(); }
    virtual uint16_t alpha16() { return word(); }
    // premultiplied8 and premultiplied16 are a colour sample stored beside alpha a.
    virtual uint8_t premultiplied8(uint8_t /*a*/) { return byte(); }
    virtual uint16_t premultiplied16(uint16_t /*a*/) { return word(); }
};

// Scrambled is a plain source of bytes that look random, the same for the same seed.
class Scrambled final : public SampleSource {
public:
    explicit Scrambled(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint8_t byte() override {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_;
};

// forEachPoint calls fill with the bytes of every point of a packed raster, row by row.
template <class Kind, class Fill>
void forEachPoint(Kind& img, Fill fill) {
    for (int64_t y = img.rect.Min.Y; y < img.rect.Max.Y; ++y) {
        for (int64_t x = img.rect.Min.X; x < img.rect.Max.X; ++x) {
            fill(img.pix.data() + img.pixOffset(x, y));
        }
    }
}

// packed is a raster of Kind over r whose rows are pad bytes longer than its pixels need, so
// that stride and width differ when pad is not 0.
template <class Kind, class... Extra>
std::unique_ptr<Kind> packed(Rect r, int64_t pad, Extra&&... extra) {
    auto img = std::make_unique<Kind>(r, std::forward<Extra>(extra)...);
    if (pad != 0 && !r.empty()) {
        img->stride = r.dx() * Kind::bytesPerPixel + pad;
        img->pix = Bytes(static_cast<std::size_t>(img->stride * r.dy()));
    }
    return img;
}

// row is a one-row raster of Kind at origin holding bytes, pixel after pixel.
template <class Kind>
std::unique_ptr<Kind> row(Point origin, const std::vector<uint8_t>& bytes) {
    auto w = static_cast<int64_t>(bytes.size()) / Kind::bytesPerPixel;
    auto img = std::make_unique<Kind>(rect(origin.X, origin.Y, origin.X + w, origin.Y + 1));
    std::copy(bytes.begin(), bytes.end(), img->pix.data());
    return img;
}

// row16 is row for 16-bit samples, stored high byte first.
template <class Kind>
std::unique_ptr<Kind> row16(Point origin, const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) store16(&bytes[2 * i], samples[i]);
    return row<Kind>(origin, bytes);
}

// ycbcrRow is a one-row 4:4:4 YCbCrImage at origin with the given Y, Cb and Cr of each pixel.
inline std::unique_ptr<YCbCrImage> ycbcrRow(Point origin,
                                            const std::vector<std::array<uint8_t, 3>>& samples) {
    auto w = static_cast<int64_t>(samples.size());
    auto img = std::make_unique<YCbCrImage>(rect(origin.X, origin.Y, origin.X + w, origin.Y + 1),
                                            SubsampleRatio::r444);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        img->Y[i] = samples[i][0];
        img->Cb[i] = samples[i][1];
        img->Cr[i] = samples[i][2];
    }
    return img;
}

// sampleBytes are all the bytes of a drawable packed raster, the padding of its rows
// included; other kinds give none.
inline std::vector<uint8_t> sampleBytes(const Image& img) {
    auto of = [](const auto* m) {
        return std::vector<uint8_t>(m->pix.data(), m->pix.data() + m->pix.size());
    };
    if (auto* m = dynamic_cast<const PackedImage<1>*>(&img)) return of(m);
    if (auto* m = dynamic_cast<const PackedImage<2>*>(&img)) return of(m);
    if (auto* m = dynamic_cast<const PackedImage<4>*>(&img)) return of(m);
    if (auto* m = dynamic_cast<const PackedImage<8>*>(&img)) return of(m);
    return {};
}

// The builders of rasterKinds: every sample from s, rows pad bytes longer than needed.

inline std::unique_ptr<Image> rgbaFrom(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<RGBAImage>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) {
        p[3] = s.alpha8();
        for (int c = 0; c < 3; ++c) p[c] = s.premultiplied8(p[3]);
    });
    return img;
}

inline std::unique_ptr<Image> straightRGBAFrom(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<StraightRGBAImage>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) {
        for (int c = 0; c < 3; ++c) p[c] = s.byte();
        p[3] = s.alpha8();
    });
    return img;
}

inline std::unique_ptr<Image> rgba64From(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<RGBA64Image>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) {
        uint16_t a = s.alpha16();
        store16(p + 6, a);
        for (int c = 0; c < 3; ++c) store16(p + 2 * c, s.premultiplied16(a));
    });
    return img;
}

inline std::unique_ptr<Image> straightRGBA64From(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<StraightRGBA64Image>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) {
        for (int c = 0; c < 3; ++c) store16(p + 2 * c, s.word());
        store16(p + 6, s.alpha16());
    });
    return img;
}

inline std::unique_ptr<Image> grayFrom(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<GrayImage>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) { p[0] = s.byte(); });
    return img;
}

inline std::unique_ptr<Image> gray16From(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<Gray16Image>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) { store16(p, s.word()); });
    return img;
}

// palettedFrom has a palette of up to 19 entries and indices of any byte, so that some
// point past the palette.
inline std::unique_ptr<Image> palettedFrom(Rect r, SampleSource& s, int64_t pad) {
    std::vector<Color> palette(s.byte() % 20);
    for (Color& c : palette) {
        c.a = s.alpha16();
        c.r = s.premultiplied16(c.a), c.g = s.premultiplied16(c.a), c.b = s.premultiplied16(c.a);
    }
    auto img = packed<PalettedImage>(r, pad, std::move(palette));
    forEachPoint(*img, [&s](uint8_t* p) { p[0] = s.byte(); });
    return img;
}

inline std::unique_ptr<Image> cmykFrom(Rect r, SampleSource& s, int64_t pad) {
    auto img = packed<CMYKImage>(r, pad);
    forEachPoint(*img, [&s](uint8_t* p) {
        for (int c = 0; c < 4; ++c) p[c] = s.byte();
    });
    return img;
}

// ycbcrFrom has planes pad bytes wider than the rectangle needs, Y, then Cb, then Cr.
template <SubsampleRatio R>
std::unique_ptr<Image> ycbcrFrom(Rect r, SampleSource& s, int64_t pad) {
    Point d = chromaDivisors(R);
    PlaneSize luma{r.dx() + pad, r.dy()};
    PlaneSize chroma{(r.Max.X - 1) / d.X - r.Min.X / d.X + 1 + pad,
                     (r.Max.Y - 1) / d.Y - r.Min.Y / d.Y + 1};
    auto img = std::make_unique<YCbCrImage>(r, R, luma, chroma);
    for (Bytes* plane : {&img->Y, &img->Cb, &img->Cr}) {
        for (std::size_t i = 0; i < plane->size(); ++i) (*plane)[i] = s.byte();
    }
    return img;
}

// RasterKind is one raster kind a decoder can hand the tint, with a builder of it.
struct RasterKind {
    std::string_view name;
    std::unique_ptr<Image> (*make)(Rect r, SampleSource& s, int64_t pad);
};

// rasterKinds lists every raster kind a decoded picture can have, every chroma ratio on its
// own. The fuzz target picks a kind by its index here.
inline constexpr RasterKind rasterKinds[] = {
    {"rgba", rgbaFrom},
    {"straight rgba", straightRGBAFrom},
    {"rgba64", rgba64From},
    {"straight rgba64", straightRGBA64From},
    {"gray", grayFrom},
    {"gray16", gray16From},
    {"paletted", palettedFrom},
    {"ycbcr 4:4:4", ycbcrFrom<SubsampleRatio::r444>},
    {"ycbcr 4:2:2", ycbcrFrom<SubsampleRatio::r422>},
    {"ycbcr 4:2:0", ycbcrFrom<SubsampleRatio::r420>},
    {"ycbcr 4:4:0", ycbcrFrom<SubsampleRatio::r440>},
    {"ycbcr 4:1:1", ycbcrFrom<SubsampleRatio::r411>},
    {"ycbcr 4:1:0", ycbcrFrom<SubsampleRatio::r410>},
    {"cmyk", cmykFrom},
};

// kindNamed is the entry of rasterKinds called name.
inline const RasterKind& kindNamed(std::string_view name) {
    for (const RasterKind& k : rasterKinds) {
        if (k.name == name) return k;
    }
    std::abort();
}

}  // namespace walltint::test
