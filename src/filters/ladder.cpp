/*
 * Gathers what a draw's path depends on into a DrawSite, then picks the path from those facts
 * alone, reading no pixels.
 */
#include "filters/ladder.hpp"

#include "sys/simd.hpp"

namespace walltint {

DrawSite siteOf(const pixelGetter& pixGetter, const pixelSetter& pixSetter, bool perChannel,
                bool functionLanes) {
    Rect srcb = pixGetter.bounds;
    Rect dstb = pixSetter.bounds;
    DrawSite site{
        .from = pixGetter.it,
        .to = pixSetter.it,
        .perChannel = perChannel,
        .functionLanes = functionLanes,
        .lanes = lanesAvailable(),
        .plainOnly = plainPathsForced(),
        .wholeRows = !srcb.empty() && srcb.dx() <= dstb.dx() && srcb.dy() <= dstb.dy(),
        .tablePays = tablePays(srcb, channelTables::samples),
    };
    // For any other kind chromaFitsLanes stays false, which rules out ycbcrLanes.
    if (pixGetter.it == itYCbCr) {
        int64_t columns = chromaDivisors(pixGetter.as<YCbCrImage>().ratio).X;
        // With two columns to a chroma sample, Min.X = 3 gives 3 % 2 = 1 and fails: the run would
        // start midway through a shared sample.
        site.chromaFitsLanes = columns <= 2 && srcb.Min.X >= 0 && srcb.Min.X % columns == 0;
    }
    return site;
}

DrawPath choosePath(const DrawSite& s) {
    const bool from16 = s.from == itStraightRGBA64;
    const bool channelTable = s.perChannel && s.tablePays && from16;
    // Must come first, as no condition below tests plainOnly or wholeRows.
    if (s.plainOnly || !s.wholeRows) return DrawPath::general;
    if (!s.perChannel && s.lanes && s.functionLanes && s.from == itYCbCr && s.chromaFitsLanes &&
        s.to == itStraightRGBA64)
        return DrawPath::ycbcrLanes;
    if (s.perChannel && s.lanes && s.functionLanes && from16 && s.to == itStraightRGBA64)
        return DrawPath::channelLanes;
    // Reached when channelLanes cannot serve; tablePays needs at least 43691 pixels, since 43691 *
    // 3 = 131073 > 2 * 65536.
    if (channelTable && s.to == itStraightRGBA64) return DrawPath::straightTable;
    // Has to precede opaqueTable, whose condition also holds whenever this one does.
    if (channelTable && s.to == itRGBA && s.lanes) return DrawPath::opaqueTableGathers;
    if (channelTable && s.to == itRGBA) return DrawPath::opaqueTable;
    return DrawPath::general;
}

}  // namespace walltint
