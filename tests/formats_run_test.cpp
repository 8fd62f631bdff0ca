// A collection of every format the program reads: each picture is tinted and cached with
// the bytes the reference tint gives for the pixels an independent decoder reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "reference/tint.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/tint_settings.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

// The kind picks the image class that the reference tint is given for a picture's samples.
enum class Kind { opaque, straight, paletted };

// referenceImage holds the straight 8-bit samples of a fixture's reference in kind.
std::unique_ptr<Image> referenceImage(Kind kind, const std::string& samples, Rect r) {
    // The copy takes its length from samples, so they must fit the image: 17 * 13 * 4 = 884 bytes
    // for a picture of the default bounds.
    auto fill = [&](auto& img) { std::copy(samples.begin(), samples.end(), img.pix.data()); };
    if (kind == Kind::opaque) {
        auto img = std::make_unique<RGBAImage>(r);
        fill(*img);
        return img;
    }
    if (kind == Kind::straight) {
        auto img = std::make_unique<StraightRGBAImage>(r);
        fill(*img);
        return img;
    }
    // A palette of the colours in the order they first appear.
    std::vector<Color> palette;
    auto img = std::make_unique<PalettedImage>(r, std::vector<Color>{});
    for (std::size_t i = 0; i * 4 < samples.size(); ++i) {
        auto s = [&](int c) { return static_cast<uint8_t>(samples[i * 4 + c]); };
        Color color = straightColor(s(0), s(1), s(2), s(3));
        // For a new colour found is the end, so the index stored is the palette's present size,
        // the place the colour is about to take. The index must be worked out before push_back,
        // which may invalidate found. It is one byte, which leaves room for 256 colours.
        auto found = std::find(palette.begin(), palette.end(), color);
        img->pix[i] = static_cast<uint8_t>(found - palette.begin());
        if (found == palette.end()) palette.push_back(color);
    }
    img->palette = std::move(palette);
    return img;
}

// samples8 gives a reference's straight 8-bit samples; a 16-bit one's widened 8-bit samples
// are their high bytes.
std::string samples8(const std::string& reference) {
    std::string samples = readFixture(reference);
    if (!reference.ends_with(".rgba16")) return samples;
    std::string high;
    // The high byte comes first in each pair, so the even offsets are kept: a widened 0xAB is
    // stored as 0xAB 0xAB and gives 0xAB again.
    for (std::size_t i = 0; i < samples.size(); i += 2) high += samples[i];
    return high;
}

TEST(FormatsRun, EveryFormatIsTintedAndCachedAsTheReferenceTintsItsPixels) {
    struct Case {
        const char* picture;
        const char* reference;
        Kind kind;
        // Cases that name no bounds are 17 by 13.
        Rect bounds = rect(0, 0, 17, 13);
    };
    const Case cases[] = {
        {"lossy.webp", "lossy.rgba", Kind::opaque},
        {"lossless.webp", "lossless.rgba", Kind::opaque},
        {"alpha-lossy.webp", "alpha-lossy.rgba", Kind::straight},
        {"alpha-lossless.webp", "alpha-lossless.rgba", Kind::straight},
        {"animated-offset.webp", "animated-offset.rgba", Kind::straight, rect(0, 0, 21, 17)},
        {"palette4.bmp", "palette4.rgba", Kind::paletted},
        {"rle8.bmp", "rle8.rgba", Kind::paletted},
        {"rgb565.bmp", "rgb565.rgba", Kind::opaque},
        {"rgb24.bmp", "rgb24.rgba", Kind::opaque},
        {"rgba32.bmp", "rgba32.rgba", Kind::straight},
        {"os2-palette8.bmp", "os2-palette8.rgba", Kind::paletted},
        {"os2-rgb24.bmp", "os2-rgb24.rgba", Kind::opaque},
        {"rle8-no-end.bmp", "rle8-no-end.rgba", Kind::paletted},
        {"rle4-run-past-row.bmp", "rle4-run-past-row.rgba", Kind::paletted},
        {"apng.png", "apng.rgba16", Kind::straight},
    };
    // These settings and the JSON given to run.tint below say the same thing twice and must be
    // changed together, or every case fails.
    const ImageFilters filters = test::tintSettings(200, 40, 30, -20, 1.2);
    test::WalltintRun run;
    run.tint(R"("Colorize": [200, 40, 30], "Contrast": -20, "Gamma": 1.2)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        std::string name = std::string("picture-") + c.picture;
        run.picture(name, readFixture(c.picture));
        // One run serves one picture, which is unlinked straight afterwards so that the next case
        // doesn't meet it again.
        test::RunOutcome r = run.run();
        ::unlink((run.dir / ("collection/chsck/" + name)).c_str());
        ASSERT_EQ(r.status, 0) << r.err;
        // The cache path is asked for without the extension: picture-rle8.bmp becomes
        // picture-rle8.
        std::string cache = run.cachePath(name.substr(0, name.rfind('.')));
        auto reference = referenceImage(c.kind, samples8(c.reference), c.bounds);
        auto cached = readFile(cache);
        ASSERT_TRUE(cached.has_value());
        // The whole encoded file has to match, not just its pixels. Comparing inside EXPECT_TRUE
        // keeps a mismatch from printing both files.
        EXPECT_TRUE(*cached == test::encoded(*reference::tint(*reference, filters)));
    }
}

}  // namespace
}  // namespace walltint
