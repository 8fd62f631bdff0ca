#include "filters/chain.hpp"

#include <utility>

#include "filters/copy.hpp"
#include "filters/prefault.hpp"
#include "filters/utils.hpp"

namespace walltint {

Rect FilterChain::Bounds(Rect srcBounds) const {
    for (const auto& filter : Filters) srcBounds = filter->Bounds(srcBounds);
    return srcBounds;
}

template <class MakeDst>
void FilterChain::drawThrough(std::shared_ptr<const Image> src, MakeDst&& makeDst) const {
    if (Filters.empty()) {
        DrawableImage& dst = makeDst(Bytes());
        copyimage(dst, *src, &Options);
        return;
    }
    const Image* input = src.get();
    std::unique_ptr<StraightRGBA64Image> temporary;  // the input of the next filter, if not src
    Bytes spare;  // the memory of a temporary that no filter reads any more
    for (std::size_t i = 0; i + 1 < Filters.size(); ++i) {
        auto output = createTempImage(Filters[i]->Bounds(input->bounds()));
        {
            // The temporary is fresh memory: its pages are faulted in while the filter draws.
            Prefaulter prefaulter(output->pix, output->bounds().dy(),
                                  maxBands(Options.Parallelization));
            Filters[i]->Draw(*output, *input, &Options);
        }
        // The input is read: the source goes now if the chain held the last reference to it,
        // and a temporary's memory is kept for the destination.
        src.reset();
        if (temporary) spare = std::move(temporary->pix);
        temporary = std::move(output);
        input = temporary.get();
    }
    // Asked for in a statement of its own, so that a spare it does not take is freed before
    // the last filter draws.
    DrawableImage& dst = makeDst(std::move(spare));
    Filters.back()->Draw(dst, *input, &Options);
}

void FilterChain::Draw(DrawableImage& dst, const Image& src) const {
    drawThrough(borrowed(src), [&](Bytes) -> DrawableImage& { return dst; });
}

std::unique_ptr<RGBAImage> FilterChain::drawNew(std::shared_ptr<const Image> src) const {
    std::unique_ptr<RGBAImage> result;
    Rect bounds = Bounds(src->bounds());
    drawThrough(std::move(src), [&](Bytes spare) -> DrawableImage& {
        result = std::make_unique<RGBAImage>(bounds, std::move(spare));
        return *result;
    });
    return result;
}

FilterChain New(std::vector<std::shared_ptr<const Filter>> filters) {
    return FilterChain{.Filters = std::move(filters), .Options = defaultOptions};
}

}  // namespace walltint
