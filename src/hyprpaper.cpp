#include "hyprpaper.hpp"

namespace walltint {

Result<void> hyprpaperPreload(const std::string&) { return fail("not built yet"); }
Result<void> hyprpaperWallpaper(const std::string&) { return fail("not built yet"); }
Result<void> hyprpaperUnloadAll() { return fail("not built yet"); }
Result<void> checkHyprctlError(std::string_view) { return fail("not built yet"); }

}  // namespace walltint
