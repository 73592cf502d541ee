#pragma once
// The tray menu's model: its nine entries and their labels in English or
// Russian. Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

namespace quor::app {

// The label of `key` in the interface language: Russian exactly when
// `language` is "ru", English otherwise; an unknown key gives "".
std::string tray_label(std::string_view language, std::string_view key);

// The menu for the given state: show/hide, record, settings, history, about,
// quit, with separators between the groups.
std::vector<MenuEntry> build_tray_menu(std::string_view language, bool recording, bool window_visible);

}  // namespace quor::app
