/*
 * Builds the menu from the current state by looking up each entry's text in one constant table.
 */
#include "app/tray_menu.h"

#include <array>

namespace quor::app {

namespace {
struct Label {
  std::string_view key, en, ru;
};
// Keys must match those used in build_tray_menu: a misspelt one still compiles and gives an entry
// with an empty label.
constexpr std::array kLabels = {
    Label{"quit", "Quit", "Выход"},
    Label{"about", "About Quor Dive", "О программе Quor Dive"},
    Label{"history", "History", "История"},
    Label{"settings", "Settings", "Настройки"},
    Label{"stop_recording", "Stop Recording", "Остановить запись"},
    Label{"start_recording", "Start Recording", "Начать запись"},
    Label{"hide_window", "Hide Window", "Скрыть окно"},
    Label{"show_window", "Show Window", "Показать окно"},
};
}  // namespace

std::string tray_label(std::string_view language, std::string_view key) {
  for (const auto& l : kLabels) {
    if (l.key == key) return std::string(language == "ru" ? l.ru : l.en);
  }
  return {};
}

std::vector<MenuEntry> build_tray_menu(std::string_view language, bool recording, bool window_visible) {
  // Id and label key are separate, so "show_hide" and "record" keep their ids while their labels
  // change with the state.
  auto item = [&](std::string_view id, std::string_view key) {
    return MenuEntry{std::string(id), tray_label(language, key)};
  };
  // A default MenuEntry is a separator: three of them and six items make nine entries.
  return {
      item("show_hide", window_visible ? "hide_window" : "show_window"),
      MenuEntry{},
      item("record", recording ? "stop_recording" : "start_recording"),
      MenuEntry{},
      item("settings", "settings"),
      item("history", "history"),
      MenuEntry{},
      item("about", "about"),
      item("quit", "quit"),
  };
}

}  // namespace quor::app
