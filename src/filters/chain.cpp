#include "filters/chain.hpp"

#include <utility>

#include "filters/copy.hpp"
#include "filters/utils.hpp"

namespace walltint {

Rect FilterChain::Bounds(Rect srcBounds) const {
    for (const auto& filter : Filters) srcBounds = filter->Bounds(srcBounds);
    return srcBounds;
}

template <class MakeDst>
Bytes FilterChain::drawThrough(std::shared_ptr<const Image> src, MakeDst&& makeDst) const {
    if (Filters.empty()) {
        copyimage(makeDst(), *src, &Options);
        return {};
    }
    const Image* input = src.get();
    std::unique_ptr<StraightRGBA64Image> temporary;  // the input of the next filter, if not src
    for (std::size_t i = 0; i + 1 < Filters.size(); ++i) {
        Rect bounds = Filters[i]->Bounds(input->bounds());
        if (temporary && bounds == temporary->rect) {
            // A filter maps every point on its own, reading it before it writes it, so the
            // temporary takes its own next step in place: no fresh memory to fault in.
            Filters[i]->Draw(*temporary, *temporary, &Options);
            continue;
        }
        auto output = createTempImage(bounds);
        Filters[i]->Draw(*output, *input, &Options);
        // The input is read: the source goes now if the chain held the last reference to it,
        // and so does an earlier temporary.
        src.reset();
        temporary = std::move(output);
        input = temporary.get();
    }
    Filters.back()->Draw(makeDst(), *input, &Options);
    return temporary ? std::move(temporary->pix) : Bytes();
}

void FilterChain::Draw(DrawableImage& dst, const Image& src) const {
    drawThrough(borrowed(src), [&]() -> DrawableImage& { return dst; });
}

Drawn FilterChain::drawNew(std::shared_ptr<const Image> src) const {
    Drawn drawn;
    Rect bounds = Bounds(src->bounds());
    drawn.spare = drawThrough(std::move(src), [&]() -> DrawableImage& {
        drawn.image = std::make_unique<RGBAImage>(bounds);
        return *drawn.image;
    });
    return drawn;
}

FilterChain New(std::vector<std::shared_ptr<const Filter>> filters) {
    return FilterChain{.Filters = std::move(filters), .Options = defaultOptions};
}

}  // namespace walltint
