/*
 * Checks the tray's label lookup and the menu built from it. Menus are flattened to strings before
 * comparing, so one assertion covers order, separators, ids and wording.
 */
#include "app/tray_menu.h"

#include <gtest/gtest.h>

namespace quor::app {
namespace {

TEST(TrayLabel, RussianOnlyForExactlyRu) {
  struct Case {
    std::string_view language, key, label;
  };
  // An unknown or empty key gives an empty label, not an error or the key itself.
  const Case cases[] = {
      {"ru", "quit", "Выход"},
      {"ru", "about", "О программе Quor Dive"},
      {"ru", "stop_recording", "Остановить запись"},
      {"en", "quit", "Quit"},
      {"en", "show_window", "Show Window"},
      {"ru-RU", "history", "History"},  // a region suffix is not "ru"
      {"RU", "settings", "Settings"},
      {"", "hide_window", "Hide Window"},
      {"ru", "no_such_key", ""},
      {"en", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_label(c.language, c.key), c.label) << c.language << " / " << c.key;
  }
}

std::vector<std::string> labels(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> out;
  // Separators become a fixed mark, so a missing or misplaced one shows up as a difference in the
  // list.
  for (const auto& e : menu) out.push_back(e.separator() ? "---" : e.id + ":" + e.label);
  return out;
}

// Nine counts six items and three separators. Between the two calls the language and both flags
// change, yet ids and order stay the same; only labels differ.
TEST(BuildTrayMenu, NineEntriesInOrder) {
  EXPECT_EQ(
      labels(build_tray_menu("ru", false, false)),
      (std::vector<std::string>{"show_hide:Показать окно", "---", "record:Начать запись", "---", "settings:Настройки",
                                "history:История", "---", "about:О программе Quor Dive", "quit:Выход"}));
  EXPECT_EQ(
      labels(build_tray_menu("en", true, true)),
      (std::vector<std::string>{"show_hide:Hide Window", "---", "record:Stop Recording", "---", "settings:Settings",
                                "history:History", "---", "about:About Quor Dive", "quit:Quit"}));
}

}  // namespace
}  // namespace quor::app
