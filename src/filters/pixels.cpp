#include "filters/pixels.hpp"

#include <algorithm>
#include <typeinfo>

#include "platform/simd.hpp"

namespace walltint {
namespace {

// paletteEpsilon is the float nearest 1 / (2 * 65535^2): a palette entry this close is taken at
// once.
constexpr float paletteEpsilon = std::bit_cast<float>(0x2F000100u);

template <typename Kind>
bool isKind(const Image& img) {
    return typeid(img) == typeid(Kind);
}

}  // namespace

pixel pixelFromColor(Color c) {
    if (c.a == 0) return {};
    if (c.a == 65535) {
        return {static_cast<float>(c.r) * k16, static_cast<float>(c.g) * k16,
                static_cast<float>(c.b) * k16, 1};
    }
    float q = 1.0f / static_cast<float>(c.a);
    return {static_cast<float>(c.r) * q, static_cast<float>(c.g) * q, static_cast<float>(c.b) * q,
            static_cast<float>(c.a) * k16};
}

std::vector<pixel> convertPalette(const std::vector<Color>& p) {
    std::vector<pixel> out;
    out.reserve(p.size());
    for (Color c : p) out.push_back(pixelFromColor(c));
    return out;
}

int64_t getPaletteIndex(std::span<const pixel> pal, pixel px) {
    int64_t best = 0;
    // 4 is the largest distance between two pixels inside the unit cube.
    float dmin = 4.0f;
    for (std::size_t i = 0; i < pal.size(); ++i) {
        float dr = px.r - pal[i].r;
        float dg = px.g - pal[i].g;
        float db = px.b - pal[i].b;
        float da = px.a - pal[i].a;
        float d = ((dr * dr + dg * dg) + db * db) + da * da;
        if (d < paletteEpsilon) return static_cast<int64_t>(i);
        if (d < dmin) {
            best = static_cast<int64_t>(i);
            dmin = d;
        }
    }
    return best;
}

WALLTINT_AVX2_CLONES void pixelGetter::getRow(int64_t x0, int64_t y, std::span<pixel> out) const {
    using namespace pixelBytes;
    switch (it) {
        case itStraightRGBA:
            return readRun(*straightRGBA, x0, y, out, readStraightRGBA);
        case itStraightRGBA64:
            return readRun(*straightRGBA64, x0, y, out, readStraightRGBA64);
        case itRGBA:
            return readRun(*rgba, x0, y, out, readRGBA);
        case itRGBA64:
            return readRun(*rgba64, x0, y, out, readRGBA64);
        case itGray:
            return readRun(*gray, x0, y, out, readGray);
        case itGray16:
            return readRun(*gray16, x0, y, out, readGray16);
        case itPaletted:
            return readRun(*paletted, x0, y, out,
                           [this](const uint8_t* p) { return readPaletted(palette, p); });
        case itYCbCr:
            switch (ycbcr->ratio) {
                case SubsampleRatio::r422:
                    return readYCbCrRun<SubsampleRatio::r422>(*ycbcr, x0, y, out);
                case SubsampleRatio::r420:
                    return readYCbCrRun<SubsampleRatio::r420>(*ycbcr, x0, y, out);
                case SubsampleRatio::r440:
                    return readYCbCrRun<SubsampleRatio::r440>(*ycbcr, x0, y, out);
                case SubsampleRatio::r411:
                    return readYCbCrRun<SubsampleRatio::r411>(*ycbcr, x0, y, out);
                case SubsampleRatio::r410:
                    return readYCbCrRun<SubsampleRatio::r410>(*ycbcr, x0, y, out);
                default:
                    return readYCbCrRun<SubsampleRatio::r444>(*ycbcr, x0, y, out);
            }
        case itGeneric:
            break;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = pixelFromColor(image->at(x0 + static_cast<int64_t>(i), y));
    }
}

WALLTINT_AVX2_CLONES void pixelSetter::setRow(int64_t x0, int64_t y,
                                              std::span<const pixel> px) const {
    using namespace pixelBytes;
    if (y < bounds.Min.Y || y >= bounds.Max.Y) return;
    // Keep only the part of the run inside the columns of bounds. The distances are taken
    // unsigned, so that no point of the coordinate range overflows on the way.
    if (x0 >= bounds.Max.X) return;
    uint64_t skip = x0 < bounds.Min.X ? uint64_t(bounds.Min.X) - uint64_t(x0) : 0;
    uint64_t room = uint64_t(bounds.Max.X) - uint64_t(x0);
    if (skip >= px.size()) return;
    px = px.subspan(skip, std::min<uint64_t>(px.size(), room) - skip);
    int64_t from = x0 < bounds.Min.X ? bounds.Min.X : x0;
    switch (it) {
        case itStraightRGBA:
            return writeRun(*straightRGBA, from, y, px, writeStraightRGBA);
        case itStraightRGBA64:
            return writeRun(*straightRGBA64, from, y, px, writeStraightRGBA64);
        case itRGBA:
            return writeRun(*rgba, from, y, px, writeRGBA);
        case itRGBA64:
            return writeRun(*rgba64, from, y, px, writeRGBA64);
        case itGray:
            return writeRun(*gray, from, y, px, writeGray);
        case itGray16:
            return writeRun(*gray16, from, y, px, writeGray16);
        case itPaletted:
            return writeRun(*paletted, from, y, px,
                            [this](uint8_t* p, pixel v) { writePaletted(palette, p, v); });
        case itYCbCr:
        case itGeneric:
            break;
    }
    for (std::size_t i = 0; i < px.size(); ++i) {
        image->set(from + static_cast<int64_t>(i), y, colorFromStraight(px[i]));
    }
}

pixel pixelGetter::getPixel(int64_t x, int64_t y) const {
    pixel px;
    getRow(x, y, std::span(&px, 1));
    return px;
}

void pixelSetter::setPixel(int64_t x, int64_t y, pixel px) const {
    setRow(x, y, std::span(&px, 1));
}

pixelGetter newPixelGetter(const Image& img) {
    pixelGetter g;
    g.bounds = img.bounds();
    if (isKind<StraightRGBAImage>(img)) {
        g.it = itStraightRGBA;
        g.straightRGBA = static_cast<const StraightRGBAImage*>(&img);
    } else if (isKind<StraightRGBA64Image>(img)) {
        g.it = itStraightRGBA64;
        g.straightRGBA64 = static_cast<const StraightRGBA64Image*>(&img);
    } else if (isKind<RGBAImage>(img)) {
        g.it = itRGBA;
        g.rgba = static_cast<const RGBAImage*>(&img);
    } else if (isKind<RGBA64Image>(img)) {
        g.it = itRGBA64;
        g.rgba64 = static_cast<const RGBA64Image*>(&img);
    } else if (isKind<YCbCrImage>(img)) {
        g.it = itYCbCr;
        g.ycbcr = static_cast<const YCbCrImage*>(&img);
    } else if (isKind<GrayImage>(img)) {
        g.it = itGray;
        g.gray = static_cast<const GrayImage*>(&img);
    } else if (isKind<Gray16Image>(img)) {
        g.it = itGray16;
        g.gray16 = static_cast<const Gray16Image*>(&img);
    } else if (isKind<PalettedImage>(img)) {
        g.it = itPaletted;
        g.paletted = static_cast<const PalettedImage*>(&img);
        g.palette = convertPalette(g.paletted->palette);
    } else {
        g.image = &img;
    }
    return g;
}

pixelSetter newPixelSetter(DrawableImage& img) {
    pixelSetter s;
    s.bounds = img.bounds();
    if (isKind<StraightRGBAImage>(img)) {
        s.it = itStraightRGBA;
        s.straightRGBA = static_cast<StraightRGBAImage*>(&img);
    } else if (isKind<StraightRGBA64Image>(img)) {
        s.it = itStraightRGBA64;
        s.straightRGBA64 = static_cast<StraightRGBA64Image*>(&img);
    } else if (isKind<RGBAImage>(img)) {
        s.it = itRGBA;
        s.rgba = static_cast<RGBAImage*>(&img);
    } else if (isKind<RGBA64Image>(img)) {
        s.it = itRGBA64;
        s.rgba64 = static_cast<RGBA64Image*>(&img);
    } else if (isKind<GrayImage>(img)) {
        s.it = itGray;
        s.gray = static_cast<GrayImage*>(&img);
    } else if (isKind<Gray16Image>(img)) {
        s.it = itGray16;
        s.gray16 = static_cast<Gray16Image*>(&img);
    } else if (isKind<PalettedImage>(img)) {
        s.it = itPaletted;
        s.paletted = static_cast<PalettedImage*>(&img);
        s.palette = convertPalette(s.paletted->palette);
    } else {
        s.image = &img;
    }
    return s;
}

}  // namespace walltint
