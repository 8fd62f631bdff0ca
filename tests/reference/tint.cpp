/*
 * Tints a picture in three passes, colorize, contrast and gamma, each a per-pixel function that
 * drawPass applies while Reader supplies the source colours and setPixel stores the results. The
 * first two passes write 16-bit straight temporaries and the last writes the caller's image, so
 * values are rounded and clamped to 0..1 between passes. That makes the order of passes and the
 * rounding part of the result. Colours are floats with 1 as full scale, and alpha goes through
 * every pass unchanged.
 */
#include "reference/tint.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "reference/pixels.hpp"

namespace walltint::reference {
namespace {

// A comparison with NaN is false, so y is returned when either argument is NaN; in maxf too. A NaN
// setting passed as x to maxf(x, 0) therefore becomes 0.
float minf(float x, float y) {
    if (x < y) return x;
    return y;
}

float maxf(float x, float y) {
    if (x > y) return x;
    return y;
}

// The power is taken in double and rounded to float once, at the end.
float powf32(float x, float y) {
    double p = std::pow(static_cast<double>(x), static_cast<double>(y));
    return static_cast<float>(p);
}

// High byte first; v must lie in 0..65535. 4660 is stored as 18, 52.
void write16(uint8_t* bytes, int64_t offset, int32_t v) {
    bytes[offset] = static_cast<uint8_t>(v / 256);
    bytes[offset + 1] = static_cast<uint8_t>(v % 256);
}

// f32u8 and f32u16 round a scaled sample half up and saturate; NaN gives 0.
int64_t roundSample(float val, int64_t top) {
    float sum = val + 0.5f;
    if (std::isnan(sum)) return 0;
    // Both bounds lie inside the int64_t range, so the cast below never meets a value it cannot
    // represent, infinities included.
    if (sum >= 9.0e18f) return top;
    if (sum <= -9.0e18f) return 0;
    int64_t t = static_cast<int64_t>(sum);
    if (t > top) return top;
    if (t > 0) return t;
    return 0;
}

uint8_t f32u8(float val) {
    return static_cast<uint8_t>(roundSample(val, 255));
}

uint16_t f32u16(float val) {
    return static_cast<uint16_t>(roundSample(val, 65535));
}

// Target is a raster to write, its kind found once; the tint writes only its 16-bit straight
// temporaries and its 8-bit premultiplied result.
struct Target {
    DrawableImage& img;
    Kind kind;
};

// Pixels outside the target's bounds are dropped. A kind other than the two handled here aborts,
// so that a wrong target cannot pass unnoticed.
void setPixel(const Target& t, int64_t x, int64_t y, Pixel px) {
    Rect b = t.img.bounds();
    if (x < b.Min.X || x >= b.Max.X || y < b.Min.Y || y >= b.Max.Y) return;
    switch (t.kind) {
        case StraightRGBA64: {
            auto& m = static_cast<StraightRGBA64Image&>(t.img);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 8;
            uint8_t* p = m.pix.data();
            write16(p, o, f32u16(px.r * 65535.0f));
            write16(p, o + 2, f32u16(px.g * 65535.0f));
            write16(p, o + 4, f32u16(px.b * 65535.0f));
            write16(p, o + 6, f32u16(px.a * 65535.0f));
            return;
        }
        case RGBA: {
            auto& m = static_cast<RGBAImage&>(t.img);
            int64_t o = (y - m.rect.Min.Y) * m.stride + (x - m.rect.Min.X) * 4;
            uint8_t* p = m.pix.data();
            // Alpha and the scale to 255 form one factor, so each colour is rounded only once.
            // With r = 1 and a = 0.5 the factor is 127.5, and both r and a are stored as 128.
            float mul = px.a * 255.0f;
            p[o] = f32u8(px.r * mul);
            p[o + 1] = f32u8(px.g * mul);
            p[o + 2] = f32u8(px.b * mul);
            p[o + 3] = f32u8(mul);
            return;
        }
        default:
            std::abort();
    }
}

// drawPass stores fn of every source pixel, rows outer and columns inner, Min onto Min.
void drawPass(DrawableImage& dst, const Image& src, const std::function<Pixel(Pixel)>& fn) {
    Reader s(src);
    Target t{dst, kindOf(dst)};
    Rect srcb = src.bounds();
    Rect dstb = dst.bounds();
    for (int64_t y = srcb.Min.Y; y < srcb.Max.Y; ++y) {
        for (int64_t x = srcb.Min.X; x < srcb.Max.X; ++x) {
            Pixel px = s.at(x, y);
            setPixel(t, dstb.Min.X + x - srcb.Min.X, dstb.Min.Y + y - srcb.Min.Y, fn(px));
        }
    }
}

struct HSLColor {
    float h;
    float s;
    float l;
};

// Hue is a fraction of a turn, not degrees. Greys leave early with hue and saturation 0, which
// also keeps d, a divisor below, from being zero.
HSLColor rgbToHSL(float r, float g, float b) {
    float max = maxf(r, maxf(g, b));
    float min = minf(r, minf(g, b));
    float l = (max + min) / 2;
    if (max == min) return {0, 0, l};
    float d = max - min;
    float s;
    if (l > 0.5f) {
        s = d / (2 - max - min);
    } else {
        s = d / (max + min);
    }
    float h;
    if (max == r) {
        h = (g - b) / d;
        // Keeps the hue from going negative: (1, 0, 0.5) gives -0.5, then 5.5, and after the
        // division by 6 about 0.917.
        if (g < b) h = h + 6;
    } else if (max == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    h = h / 6;
    return {h, s, l};
}

float hueToChannel(float p, float q, float t) {
    if (t < 0) t = t + 1;
    if (t > 1) t = t - 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

// p and q are the lowest and highest channel values, with l midway between them. For h = 0, s = 1,
// l = 0.5, q is 1 and p is 0, which gives red.
Pixel hslToRGB(float h, float s, float l, float a) {
    if (s == 0) return {l, l, l, a};
    float q;
    if (l < 0.5f) {
        q = l * (1 + s);
    } else {
        q = l + s - l * s;
    }
    float p = 2 * l - q;
    float r = hueToChannel(p, q, h + 1.0f / 3);
    float g = hueToChannel(p, q, h);
    float b = hueToChannel(p, q, h - 1.0f / 3);
    return {r, g, b, a};
}

// Drops whole turns and keeps the rest non-negative: 450° arrives as 1.25 and gives 0.25, -90°
// arrives as -0.25 and gives 0.75.
float normalizeHue(float hue) {
    auto whole = static_cast<int64_t>(hue);
    float fraction = hue - static_cast<float>(whole);
    if (fraction < 0) fraction = fraction + 1;
    return fraction;
}

void colorizePass(DrawableImage& dst, const Image& src, float hue, float saturation,
                  float percentage) {
    float h = normalizeHue(hue / 360);
    float s = minf(maxf(saturation, 0), 100) / 100;
    float p = minf(maxf(percentage, 0), 100) / 100;
    // Even with nothing to blend the pixels must be copied, since the next pass reads dst.
    if (p == 0) {
        drawPass(dst, src, [](Pixel px) { return px; });
        return;
    }
    drawPass(dst, src, [h, s, p](Pixel px) {
        // Only the lightness comes from the pixel; hue and saturation come from the settings. The
        // result is then blended in by p: from 0.2 towards 0.6 at p = 0.25 gives 0.3.
        float l = rgbToHSL(px.r, px.g, px.b).l;
        Pixel c = hslToRGB(h, s, l, px.a);
        float r = px.r + (c.r - px.r) * p;
        float g = px.g + (c.g - px.g) * p;
        float b = px.b + (c.b - px.b) * p;
        return Pixel{r, g, b, px.a};
    });
}

float contrastCurve(float p, float x) {
    if (0 <= p && p <= 1) return 0.5f + (x - 0.5f) * p;
    if (1 < p && p < 2) {
        float slope = 1 / (2 - p);
        return 0.5f + (x - 0.5f) * slope;
    }
    if (x < 0.5f) return 0;
    return 1;
}

void contrastPass(DrawableImage& dst, const Image& src, float percentage) {
    if (percentage == 0) {
        drawPass(dst, src, [](Pixel px) { return px; });
        return;
    }
    float p = 1 + minf(maxf(percentage, -100), 100) / 100;
    drawPass(dst, src, [p](Pixel px) {
        float r = contrastCurve(p, px.r);
        float g = contrastCurve(p, px.g);
        float b = contrastCurve(p, px.b);
        return Pixel{r, g, b, px.a};
    });
}

// gammaPass computes the power at every value: the engine's table gives the same results, as
// each table entry is the power at a value the 16-bit temporary can hold.
void gammaPass(DrawableImage& dst, const Image& src, float gamma) {
    // The lower bound keeps the reciprocal finite for a zero or negative gamma. A gamma of 2 gives
    // e = 0.5, which lifts 0.25 to 0.5.
    float e = 1 / maxf(gamma, nearestFloat(0.00001));
    drawPass(dst, src, [e](Pixel px) {
        return Pixel{powf32(px.r, e), powf32(px.g, e), powf32(px.b, e), px.a};
    });
}

}  // namespace

void draw(DrawableImage& dst, const Image& img, const ImageFilters& filters) {
    Rect b = img.bounds();
    Rect origin = rect(0, 0, b.Max.X - b.Min.X, b.Max.Y - b.Min.Y);
    StraightRGBA64Image first(origin);
    colorizePass(first, img, filters.Colorize[0], filters.Colorize[1], filters.Colorize[2]);
    StraightRGBA64Image second(origin);
    // Storing into second clamps what the contrast curve pushed below 0 or above 1, so the gamma
    // pass never raises a negative number to a fractional power, which would be NaN.
    contrastPass(second, first, static_cast<float>(filters.Contrast));
    gammaPass(dst, second, nearestFloat(filters.Gamma));
}

std::unique_ptr<RGBAImage> tint(const Image& img, const ImageFilters& filters) {
    Rect b = img.bounds();
    auto result = std::make_unique<RGBAImage>(rect(0, 0, b.Max.X - b.Min.X, b.Max.Y - b.Min.Y));
    draw(*result, img, filters);
    return result;
}

}  // namespace walltint::reference
