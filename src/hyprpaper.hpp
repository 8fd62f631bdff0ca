#pragma once

#include <string>
#include <string_view>

#include "sys/failure.hpp"

namespace walltint {

// Exchange names the requests that the running daemon understands.
enum class Exchange {
    classic,  // preload, wallpaper and unload, each accepted with the answer "ok\n"
    direct,   // wallpaper alone, accepted silently; the daemon frees unshown pictures itself
};

// hyprpaperPreload has the daemon load the picture at path. A daemon without preload
// refuses it with exit status 1 and an "error: " answer: that is no failure but the
// direct exchange. A path too long for the daemon to open is refused before it is sent.
Result<Exchange> hyprpaperPreload(const std::string& path);

// hyprpaperWallpaper has a classic daemon show the picture at path on every monitor.
Result<void> hyprpaperWallpaper(const std::string& path);

// hyprpaperUnloadAll sends "unload unused": a classic daemon drops the pictures no monitor
// shows, and keeps the one just shown.
Result<void> hyprpaperUnloadAll();

// hyprpaperWallpaperDirect has a daemon of the direct exchange show the picture at path on
// every monitor.
Result<void> hyprpaperWallpaperDirect(const std::string& path);

// checkHyprctlError accepts the answer "ok\n" and nothing else: any other answer, empty or
// not, is the failure's text unchanged.
Result<void> checkHyprctlError(std::string_view out);

}  // namespace walltint
