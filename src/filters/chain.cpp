#include "filters/chain.hpp"

#include <utility>

#include "filters/copy.hpp"
#include "filters/utils.hpp"

namespace walltint {

Rect FilterChain::Bounds(Rect srcBounds) const {
    for (const auto& filter : Filters) srcBounds = filter->Bounds(srcBounds);
    return srcBounds;
}

void FilterChain::Draw(DrawableImage& dst, const Image& src) const {
    if (Filters.empty()) {
        copyimage(dst, src, &Options);
        return;
    }
    const Image* input = &src;
    std::unique_ptr<StraightRGBA64Image> temporary;  // the input of the next filter, if not src
    for (std::size_t i = 0; i + 1 < Filters.size(); ++i) {
        auto output = createTempImage(Filters[i]->Bounds(input->bounds()));
        Filters[i]->Draw(*output, *input, &Options);
        temporary = std::move(output);  // frees the temporary this filter has just read
        input = temporary.get();
    }
    Filters.back()->Draw(dst, *input, &Options);
}

FilterChain New(std::vector<std::shared_ptr<const Filter>> filters) {
    return FilterChain{.Filters = std::move(filters), .Options = defaultOptions};
}

}  // namespace walltint
