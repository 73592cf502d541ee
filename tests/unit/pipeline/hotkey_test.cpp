/*
 * Checks how hotkey text is parsed and how the registrar acts on the result. A key with or without
 * modifiers goes to the global shortcut service, while a combination of modifiers alone starts the
 * modifier watcher. Registering a new hotkey switches the other mechanism off, so the tests look
 * at both sides after each step. Text is parsed before anything is torn down, which decides
 * whether an error leaves the old hotkey in force.
 */
#include "pipeline/hotkey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pipeline/modifier_watcher.h"
#include "runtime/shared_values.h"
#include "support/fake_hotkeys.h"
#include "support/fake_sleeper.h"
#include "support/log_capture.h"

namespace quor::pipeline {
namespace {

// The order is Ctrl, Alt, Shift, Win, which differs from the usual spelling "Ctrl+Shift+Alt":
// mods(true, false, true, false) is Ctrl+Shift.
ModifierCombo mods(bool ctrl, bool alt, bool shift, bool win) {
  return {ctrl, alt, shift, win};
}

// Pieces between plus signs are trimmed and compared without case. Modifiers come first and at
// most one key comes last, so "A+Ctrl" fails. Without a key at least two different modifiers are
// needed: "Win+Cmd" names the same flag twice and counts as one.
TEST(ParseHotkey, Table) {
  struct Case {
    const char* text;
    std::optional<ParsedHotkey> parsed;  // nullopt: "Invalid hotkey: <text>"
  };
  const ModifierCombo none{}, ctrl = mods(true, false, false, false);
  const Case cases[] = {
      {"Ctrl+Space", Shortcut{ctrl, "Space"}},
      {" ctrl + space ", Shortcut{ctrl, "Space"}},
      {"CONTROL+SPACE", Shortcut{ctrl, "Space"}},
      {"Space", Shortcut{none, "Space"}},
      {"Ctrl+Ctrl+A", Shortcut{ctrl, "KeyA"}},  // repeats count once
      {"Alt+Shift+Win+F12", Shortcut{mods(false, true, true, true), "F12"}},
      {"super+cmd+meta+z", Shortcut{mods(false, false, false, true), "KeyZ"}},
      {"Ctrl+`", Shortcut{ctrl, "Backquote"}},
      {"Ctrl+\\", Shortcut{ctrl, "Backslash"}},
      {"ctrl+return", Shortcut{ctrl, "Enter"}},
      {"Shift+ArrowLeft", Shortcut{mods(false, false, true, false), "ArrowLeft"}},
      {"Alt+7", Shortcut{mods(false, true, false, false), "Digit7"}},
      {"Ctrl+Alt", ParsedHotkey(mods(true, true, false, false))},
      {"Alt+Shift+Win", ParsedHotkey(mods(false, true, true, true))},
      {"Ctrl", std::nullopt},
      {"Ctrl+Ctrl", std::nullopt},  // one flag only
      {"Win+Cmd", std::nullopt},
      {"Ctrl++", std::nullopt},  // the empty piece is no modifier
      {"Ctrl+", std::nullopt},   // nor a key
      {"", std::nullopt},
      {"Ctrl+F13", std::nullopt},
      {"Ctrl+Numpad1", std::nullopt},
      {"Ctrl+Shift", ParsedHotkey(mods(true, false, true, false))},
      {"Hyper+A", std::nullopt},
      {"A+Ctrl", std::nullopt},
      {"Ctrl+CapsLock", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_hotkey(c.text);
    if (c.parsed) {
      ASSERT_TRUE(r) << c.text << ": " << r.error().what();
      EXPECT_EQ(*r, *c.parsed) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      // The message repeats the text as it was given, not a trimmed or normalised form.
      EXPECT_EQ(r.error().what(), std::string("Invalid hotkey: ") + c.text);
    }
  }
}

// Letters, digits and function keys map to codes such as KeyA, Digit0 and F12. Punctuation is
// looked up by its character, and "minus" by its word. Modifier names are refused here, since they
// are no keys, and "aa" shows that a letter must stand alone.
TEST(ParseHotkey, EveryKeyNameOfTheTable) {
  for (char c = 'a'; c <= 'z'; ++c)
    EXPECT_EQ(key_code_for_name(std::string(1, c)), std::string("Key") + char(c - 'a' + 'A'));
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(key_code_for_name("f" + std::to_string(i)), "F" + std::to_string(i));
  const std::pair<const char*, const char*> named[] = {
      {"tab", "Tab"},        {"esc", "Escape"},     {"backspace", "Backspace"},
      {"delete", "Delete"},  {"insert", "Insert"},  {"home", "Home"},
      {"end", "End"},        {"pageup", "PageUp"},  {"pagedown", "PageDown"},
      {"down", "ArrowDown"}, {"minus", "Minus"},    {"=", "Equal"},
      {"[", "BracketLeft"},  {"]", "BracketRight"}, {";", "Semicolon"},
      {"'", "Quote"},        {",", "Comma"},        {".", "Period"},
      {"/", "Slash"},        {"0", "Digit0"}};
  for (auto [name, code] : named) EXPECT_EQ(key_code_for_name(name), code) << name;
  for (auto name : {"f0", "f13", "ctrl", "printscreen", "capslock", "numpad0", "aa"})
    EXPECT_EQ(key_code_for_name(name), std::nullopt) << name;
}

// The watcher's factory captures this, so the fixture must stay at its address and not be copied
// or moved. The sleeper, the key script and the flag are declared before the watcher and so
// outlive it on destruction.
struct RegistrarFixture {
  test::FakeSleeper sleeper;
  std::shared_ptr<test::ScriptedKeyState> keys = std::make_shared<test::ScriptedKeyState>(std::vector<ModifierKeys>{});
  // Read each time the watcher opens its source, so a test can make a later start fail after
  // earlier ones succeeded.
  bool fail_open = false;
  ModifierWatcher watcher{[this]() -> Result<std::unique_ptr<KeyStateSource>> {
                            if (fail_open) return fail("Cannot open display");
                            // The watcher wants sole ownership of its source, while the fixture
                            // keeps the script. This wrapper is handed over and forwards to the
                            // shared script, so the watcher can be started again with a new
                            // wrapper.
                            struct Forward : KeyStateSource {
                              std::shared_ptr<test::ScriptedKeyState> s;
                              ModifierKeys poll() override { return s->poll(); }
                            };
                            auto f = std::make_unique<Forward>();
                            f->s = keys;
                            return std::unique_ptr<KeyStateSource>(std::move(f));
                          },
                          sleeper,
                          {}};
  test::FakeGlobalShortcuts shortcuts;
  HotkeyRegistrar registrar{shortcuts, watcher};
};

// Goes from shortcut to watcher and back, because each direction has to stop a different
// mechanism. Leaving one running would let the old hotkey fire beside the new one.
TEST(RegisterHotkey, SwitchesBetweenShortcutAndWatcher) {
  test::LogCapture logs;
  RegistrarFixture f;
  ASSERT_TRUE(f.registrar.register_hotkey("Ctrl+Space"));
  EXPECT_EQ(f.shortcuts.registered(), (Shortcut{mods(true, false, false, false), "Space"}));
  EXPECT_FALSE(f.watcher.running());

  ASSERT_TRUE(f.registrar.register_hotkey("Ctrl+Alt"));
  EXPECT_EQ(f.shortcuts.registered(), std::nullopt);
  EXPECT_TRUE(f.watcher.running());
  EXPECT_TRUE(logs.contains("hotkey 'Ctrl+Alt' handled by the modifier watcher"));

  ASSERT_TRUE(f.registrar.register_hotkey("F9"));
  EXPECT_FALSE(f.watcher.running());
  EXPECT_EQ(f.shortcuts.registered()->code, "F9");

  // Pausing leaves neither mechanism active. Here it removes the F9 shortcut, and the watcher was
  // already stopped.
  f.registrar.pause_hotkey();
  EXPECT_EQ(f.shortcuts.registered(), std::nullopt);
  EXPECT_FALSE(f.watcher.running());
}

// A typo is found while parsing, before the running hotkey is touched. A refusal comes from the
// shortcut service after the old hotkey has been removed, so the user is left without one until
// the next successful registration.
TEST(RegisterHotkey, TypoKeepsTheOldHotkeyButRefusalLeavesNone) {
  RegistrarFixture f;
  ASSERT_TRUE(f.registrar.register_hotkey("Ctrl+Alt"));
  auto typo = f.registrar.register_hotkey("Ctrl+Spcae");
  ASSERT_FALSE(typo);
  EXPECT_EQ(typo.error().what(), "Invalid hotkey: Ctrl+Spcae");
  EXPECT_TRUE(f.watcher.running());  // still works

  ASSERT_TRUE(f.registrar.register_hotkey("Ctrl+Space"));
  // The service's own text must reach the caller unchanged, without the "Invalid hotkey" prefix
  // that parse errors carry.
  f.shortcuts.refuse("Hotkey Ctrl+Shift+K is already in use by another program");
  auto taken = f.registrar.register_hotkey("Ctrl+Shift+K");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().what(), "Hotkey Ctrl+Shift+K is already in use by another program");
  EXPECT_EQ(f.shortcuts.registered(), std::nullopt);

  // "Ctrl+Shift" has no key and takes the watcher path, so the failure to open the key source must
  // come back from register_hotkey itself and leave no watcher running.
  f.fail_open = true;
  auto no_display = f.registrar.register_hotkey("Ctrl+Shift");
  ASSERT_FALSE(no_display);
  EXPECT_EQ(no_display.error().what(), "Cannot open display");
  EXPECT_FALSE(f.watcher.running());
}

// No conflict is reported as JSON null, not as an empty string, both before the first set and
// after clear.
TEST(GetHotkeyConflict, TextOrNull) {
  HotkeyConflict conflict;
  EXPECT_EQ(get_hotkey_conflict(conflict), nlohmann::json(nullptr));
  conflict.set("Ctrl+Space");
  EXPECT_EQ(get_hotkey_conflict(conflict), nlohmann::json("Ctrl+Space"));
  conflict.clear();
  EXPECT_EQ(get_hotkey_conflict(conflict), nlohmann::json(nullptr));
}

}  // namespace
}  // namespace quor::pipeline
