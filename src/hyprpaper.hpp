#pragma once

#include <string>
#include <string_view>

#include "platform/failure.hpp"

namespace walltint {

// hyprpaperPreload has the daemon load the picture at path.
Result<void> hyprpaperPreload(const std::string& path);

// hyprpaperWallpaper has the daemon show the picture at path on every monitor.
Result<void> hyprpaperWallpaper(const std::string& path);

// hyprpaperUnloadAll has the daemon drop every picture no monitor shows.
Result<void> hyprpaperUnloadAll();

// checkHyprctlError accepts exactly the answer "ok\n"; any other answer is the failure.
Result<void> checkHyprctlError(std::string_view out);

}  // namespace walltint
