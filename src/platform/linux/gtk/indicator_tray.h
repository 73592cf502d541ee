#pragma once
// The tray icon through libayatana-appindicator (the desktop's
// StatusNotifier tray). The indicator has no click event of its own: its
// secondary activation (usually the middle button) is the icon's activation;
// a left click opens the menu. The tooltip texts go to the indicator's title.
//
// Thread safety: main thread only.

#include <filesystem>
#include <memory>
#include <string>

#include "app/shell.h"
#include "core/error.h"

namespace quor::platform::gtk {

[[nodiscard]] Result<std::unique_ptr<app::TrayIcon>> create_indicator_tray(
    const std::string& id, const std::filesystem::path& icon_dir, const std::string& icon_name,
    const std::vector<app::MenuEntry>& menu, const std::string& tooltip, app::TrayHandlers handlers);

}  // namespace quor::platform::gtk
