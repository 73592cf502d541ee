/*
 * Exercises the Linux autostart entry and the link opener against real files in temporary folders.
 * The autostart tests take one entry from absent to enabled and back, reading its text from disk.
 * The opener tests run a table through the URL check, then confirm that the opener itself refuses
 * bad input.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/paths.h"
#include "platform/linux/xdg/autostart.h"
#include "platform/linux/xdg/opener.h"
#include "support/temp_dir.h"

namespace quor::platform::xdg {
namespace {

TEST(XdgAutoStart, EnableDisableRoundTrip) {
  test::TempDir tmp;
  XdgAutoStart autostart(tmp / "config" / "autostart", "/opt/Quor Dive/bin/quor-dive");
  EXPECT_EQ(autostart.is_enabled(), false);  // no folder yet
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), true);
  auto text = read_file(autostart.entry_path());
  ASSERT_TRUE(text);
  // The path contains a space, so it must be quoted to stay one argument. The newline right after
  // the closing quote pins that no arguments follow.
  EXPECT_NE(text->find("Exec=\"/opt/Quor Dive/bin/quor-dive\"\n"), std::string::npos);
  EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  ASSERT_TRUE(autostart.enable());  // idempotent
  ASSERT_TRUE(autostart.disable());
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable());  // nothing to remove is fine
}

// Both layers add up: a plain backslash in the path ends up as four, while a quote ends up behind
// two.
TEST(XdgAutoStart, ExecQuotesSpecialCharacters) {
  // Inside the quotes ", `, $ and \ get a backslash; the desktop-entry
  // escape then doubles every backslash.
  EXPECT_NE(desktop_entry(R"(/a"b`c$d\e)").find(R"(Exec="/a\\"b\\`c\\$d\\\\e")"), std::string::npos);
}

TEST(XdgAutoStart, DisabledEntryFolderThatIsAFileFailsToEnable) {
  test::TempDir tmp;
  // A regular file takes the folder's name, so no entry can be created beneath it.
  ASSERT_TRUE(write_file_atomic(tmp / "autostart", "not a folder"));
  XdgAutoStart autostart(tmp / "autostart", "/usr/bin/quor-dive");
  EXPECT_FALSE(autostart.enable());
}

TEST(XdgOpener, OnlyWebMailAndPhoneLinks) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com/path?q=1", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"tel:+15551234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quor://app/index.html", false},
      {"/usr/bin/xterm", false},
      {"smb://host/share", false},
      {"https://", false},
      {"https://example.com/\nX-Injected: 1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
  XdgOpener opener;
  EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
  EXPECT_FALSE(opener.open_path("relative/path"));
}

}  // namespace
}  // namespace quor::platform::xdg
