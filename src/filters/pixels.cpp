/*
 * Turns runs of one row between an image's own samples and float pixels, choosing the conversion
 * once per run rather than once per pixel. The builders at the end match the image's dynamic type
 * to a tag, and the row functions switch on that tag to pick the byte kernel that is inlined into
 * the loop. Tag and image must stay paired, because the tag decides an unchecked downcast. A kind
 * without a kernel falls out of the switch into a slower loop that goes through the image's colour
 * interface, one call per pixel.
 */
#include "filters/pixels.hpp"

#include <algorithm>
#include <typeinfo>

#include "filters/pixel_bytes.hpp"
#include "sys/simd.hpp"

namespace walltint {
namespace {

// kindOf is the tag of img's exact kind, for the getter and the setter alike. Any other
// kind, a class derived from one of these included, is itGeneric and goes through its
// colours.
imageType kindOf(const Image& img) {
    struct Known {
        const std::type_info& type;
        imageType it;
    };
    static const Known kinds[] = {
        {typeid(StraightRGBAImage), itStraightRGBA},
        {typeid(StraightRGBA64Image), itStraightRGBA64},
        {typeid(RGBAImage), itRGBA},
        {typeid(RGBA64Image), itRGBA64},
        {typeid(YCbCrImage), itYCbCr},
        {typeid(GrayImage), itGray},
        {typeid(Gray16Image), itGray16},
        {typeid(PalettedImage), itPaletted},
    };
    // Applied to a reference to a polymorphic class, typeid gives the dynamic type, so a derived
    // object compares unequal to its base's entry.
    const std::type_info& type = typeid(img);
    for (const Known& k : kinds) {
        if (type == k.type) return k.it;
    }
    return itGeneric;
}

}  // namespace

WALLTINT_AVX2_CLONES void pixelGetter::getRow(int64_t x0, int64_t y, std::span<pixel> out) const {
    using namespace pixelBytes;
    switch (it) {
        case itStraightRGBA:
            return readRun(as<StraightRGBAImage>(), x0, y, out, readStraightRGBA);
        case itStraightRGBA64:
            return readRun(as<StraightRGBA64Image>(), x0, y, out, readStraightRGBA64);
        case itRGBA:
            return readRun(as<RGBAImage>(), x0, y, out, readRGBA);
        case itRGBA64:
            return readRun(as<RGBA64Image>(), x0, y, out, readRGBA64);
        case itGray:
            return readRun(as<GrayImage>(), x0, y, out, readGray);
        case itGray16:
            return readRun(as<Gray16Image>(), x0, y, out, readGray16);
        // The kernel looks indices up in the getter's converted palette, not the image's; an index
        // past its end reads as a fully transparent pixel.
        case itPaletted:
            return readRun(as<PalettedImage>(), x0, y, out,
                           [this](const uint8_t* p) { return readPaletted(palette, p); });
        case itYCbCr: {
            const YCbCrImage& m = as<YCbCrImage>();
            // Each case makes the ratio a template argument, so the chroma divisors are
            // compile-time constants inside the column loop. A ratio not named here is read as
            // r444.
            switch (m.ratio) {
                case SubsampleRatio::r422:
                    return readYCbCrRun<SubsampleRatio::r422>(m, x0, y, out);
                case SubsampleRatio::r420:
                    return readYCbCrRun<SubsampleRatio::r420>(m, x0, y, out);
                case SubsampleRatio::r440:
                    return readYCbCrRun<SubsampleRatio::r440>(m, x0, y, out);
                case SubsampleRatio::r411:
                    return readYCbCrRun<SubsampleRatio::r411>(m, x0, y, out);
                case SubsampleRatio::r410:
                    return readYCbCrRun<SubsampleRatio::r410>(m, x0, y, out);
                default:
                    return readYCbCrRun<SubsampleRatio::r444>(m, x0, y, out);
            }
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
    // For columns 10 to 20 (end excluded), x0 = 7 and 20 pixels, skip is 3 and room is 13, so
    // min(20, 13) - 3 = 10 pixels remain, written from column 10.
    uint64_t skip = x0 < bounds.Min.X ? uint64_t(bounds.Min.X) - uint64_t(x0) : 0;
    uint64_t room = uint64_t(bounds.Max.X) - uint64_t(x0);
    // A run that ends left of bounds leaves here; further on, its skip would exceed the span's
    // size and the count would wrap.
    if (skip >= px.size()) return;
    px = px.subspan(skip, std::min<uint64_t>(px.size(), room) - skip);
    int64_t from = x0 < bounds.Min.X ? bounds.Min.X : x0;
    switch (it) {
        case itStraightRGBA:
            return writeRun(as<StraightRGBAImage>(), from, y, px, writeStraightRGBA);
        case itStraightRGBA64:
            return writeRun(as<StraightRGBA64Image>(), from, y, px, writeStraightRGBA64);
        case itRGBA:
            return writeRun(as<RGBAImage>(), from, y, px, writeRGBA);
        case itRGBA64:
            return writeRun(as<RGBA64Image>(), from, y, px, writeRGBA64);
        case itGray:
            return writeRun(as<GrayImage>(), from, y, px, writeGray);
        case itGray16:
            return writeRun(as<Gray16Image>(), from, y, px, writeGray16);
        case itPaletted:
            return writeRun(as<PalettedImage>(), from, y, px,
                            [this](uint8_t* p, pixel v) { writePaletted(palette, p, v); });
        case itYCbCr:
        case itGeneric:
            break;
    }
    // The colour interface takes premultiplied components: red 1 at alpha 0.5 is stored as red
    // 32768 and alpha 32768.
    for (std::size_t i = 0; i < px.size(); ++i) {
        image->set(from + static_cast<int64_t>(i), y, colorFromStraight(px[i]));
    }
}

pixelGetter newPixelGetter(const Image& img) {
    pixelGetter g{.it = kindOf(img), .bounds = img.bounds(), .image = &img, .palette = {}};
    // The conversion happens once, here, so a later change to the image's palette does not reach
    // this getter.
    if (g.it == itPaletted) g.palette = convertPalette(g.as<PalettedImage>().palette);
    return g;
}

pixelSetter newPixelSetter(DrawableImage& img) {
    pixelSetter s{.it = kindOf(img), .bounds = img.bounds(), .image = &img, .palette = {}};
    // These are the entries the nearest-colour search in setRow compares with; their order is
    // kept, so the index found is the byte to store.
    if (s.it == itPaletted) s.palette = convertPalette(s.as<PalettedImage>().palette);
    return s;
}

}  // namespace walltint
