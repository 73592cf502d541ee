/*
 * Checks how the active window becomes a target with a program name, a title and a kind. A fake
 * window system supplies the window, so no desktop is needed. Detection takes the name from the
 * end of the process path, cleans and limits the text, and picks the kind from keywords in the
 * name.
 */
#include "zod_detector/zod_detector.h"

#include <gtest/gtest.h>

#include <string>

namespace quor {
namespace {

class FakeWindows final : public WindowSystem {
 public:
  explicit FakeWindows(std::optional<ActiveWindowInfo> w) : window_(std::move(w)) {}
  std::optional<ActiveWindowInfo> active_window() override { return window_; }

 private:
  std::optional<ActiveWindowInfo> window_;
};

TEST(ClassifyZod, KeywordListsInOrder) {
  struct Case {
    const char* name;
    ZodDera kind;
  };
  // Keywords match anywhere in the name, in any case, and the earlier list wins: "mailcode" fits
  // Email and Code but gives Email, "codeword" fits Code and Document but gives Code. Names
  // without a keyword, including empty ones, fall back to General.
  const Case cases[] = {
      {"OUTLOOK.EXE", ZodDera::Email},
      {"Code.exe", ZodDera::Code},
      {"WINWORD.EXE", ZodDera::Document},
      {"ms-teams.exe", ZodDera::Chat},
      {"Telegram.exe", ZodDera::Chat},
      {"mailcode", ZodDera::Email},
      {"codeword", ZodDera::Code},
      {"gvim.exe", ZodDera::Code},
      {"notepad.exe", ZodDera::General},
      {"Mailspring.exe", ZodDera::Email},
      {"thunderbird", ZodDera::Email},
      {"obsidian", ZodDera::Document},
      {"", ZodDera::General},
      {"\xFF", ZodDera::General},
      {"TYPORA", ZodDera::Document},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_zod(c.name), c.kind) << c.name;
  EXPECT_EQ(to_string(ZodDera::Email), "Email");
  EXPECT_EQ(to_string(ZodDera::Chat), "Chat");
  EXPECT_EQ(to_string(ZodDera::Code), "Code");
  EXPECT_EQ(to_string(ZodDera::Document), "Document");
  EXPECT_EQ(to_string(ZodDera::General), "General");
}

TEST(DetectTargetZod, BuildsTheTargetFromTheActiveWindow) {
  struct Case {
    std::optional<ActiveWindowInfo> window;
    TargetZod expected;
  };
  // The kind never comes from the title: "Visual Studio Code" with an empty process path stays
  // General. A path ending in a slash gives an empty name, and each invalid UTF-8 byte becomes
  // U+FFFD.
  const Case cases[] = {
      {std::nullopt, {"", "", ZodDera::General}},
      {ActiveWindowInfo{"Inbox — Mail", "/usr/lib/thunderbird/Thunderbird"},
       {"Thunderbird", "Inbox — Mail", ZodDera::Email}},
      {ActiveWindowInfo{"Visual Studio Code", ""}, {"", "Visual Studio Code", ZodDera::General}},
      {ActiveWindowInfo{"", "telegram-desktop"}, {"telegram-desktop", "", ZodDera::Chat}},
      {ActiveWindowInfo{"t\xFF", "/opt/x/\xFEvim"}, {"\uFFFDvim", "t\uFFFD", ZodDera::Code}},
      {ActiveWindowInfo{"x", "/usr/bin/"}, {"", "x", ZodDera::General}},
  };
  for (const auto& c : cases) {
    FakeWindows windows(c.window);
    EXPECT_EQ(detect_target_zod(windows), c.expected);
  }
}

TEST(DetectTargetZod, LimitsTheTitleTo511Utf16Units) {
  FakeWindows plain(ActiveWindowInfo{std::string(600, 'a'), ""});
  EXPECT_EQ(detect_target_zod(plain).window_title, std::string(511, 'a'));
  // A character outside the BMP takes two units and is never cut in half.
  std::string title(510, 'a');
  // 510 units plus 2 make 512, one over the limit, so the whole character goes and 510 remain.
  title += "\U0001F600";
  FakeWindows astral(ActiveWindowInfo{title, ""});
  EXPECT_EQ(detect_target_zod(astral).window_title, std::string(510, 'a'));
}

}  // namespace
}  // namespace quor
