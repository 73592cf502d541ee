#include <gtest/gtest.h>

#include "platform/linux/gtk/gtk_shell.h"

namespace quor::platform::gtk {
namespace {

// The rows were read off a WebKitGTK 2.50 web view's
// matchMedia("(prefers-color-scheme: dark)") under each setting.
TEST(WebViewPrefersDark, FollowsTheToolkitSettingThenTheThemeVariableThenTheThemeName) {
  struct Case {
    bool prefer_dark;
    const char* gtk_theme;  // null: not set
    const char* theme_name;
    bool dark;
  };
  const Case cases[] = {
      {false, nullptr, "Adwaita", false},
      {true, nullptr, "Adwaita", true},
      {false, nullptr, "Adwaita-dark", true},
      {false, nullptr, "Foo-Dark", true},
      {false, nullptr, "Foo:dark", true},
      {false, nullptr, "darker", false},
      // The variable, once set, decides alone.
      {false, "Adwaita:dark", "Adwaita", true},
      {false, "Adwaita-dark", "", true},
      {false, "Adwaita", "Adwaita-dark", false},
      {true, "Adwaita", "Adwaita", true},
      {false, "", "Adwaita-dark", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.prefer_dark << " / " << (c.gtk_theme ? c.gtk_theme : "(not set)") << " / "
                                      << c.theme_name);
    EXPECT_EQ(web_view_prefers_dark(c.prefer_dark, c.gtk_theme, c.theme_name), c.dark);
  }
}

}  // namespace
}  // namespace quor::platform::gtk
