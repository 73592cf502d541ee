/*
 * Runs text output by typing, by pasting and the capture of selected text against fake devices
 * that write to one shared timeline. Because key events, pauses and clipboard writes land in the
 * same list, a test can compare their order across devices and not just their presence. Each
 * scenario builds its own Fixture, since entries pile up and injected failures stay set. In the
 * timeline "drop" marks the end of a keyboard synthesiser, and keys still held at that point are
 * released right after it.
 */
#include "output/output_method.h"

#include <gtest/gtest.h>

#include "output/selection.h"
#include "output/terminal.h"
#include "support/fake_clipboard.h"
#include "support/fake_keyboard.h"
#include "support/fake_sleeper.h"
#include "support/log_capture.h"

namespace quor::output {
namespace {

using Entries = std::vector<std::string>;

// Both output methods let go of the four modifiers and wait 30 ms before sending keys of their
// own, so a modifier the user still holds does not turn the text into shortcuts. Capturing a
// selection does not begin with these entries.
const Entries kReleases = {"release Control", "release Shift", "release Alt", "release Meta", "sleep 30"};

Entries concat(std::initializer_list<Entries> parts) {
  Entries out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Declaration order matters: members are initialised from top to bottom, the fakes take the
// timeline and deps takes the fakes.
struct Fixture {
  test::Timeline timeline;
  test::FakeKeyboard keyboard{timeline};
  test::FakeClipboard clipboard{&timeline};
  test::FakeSleeper sleeper{&timeline};
  OutputDeps deps{keyboard, clipboard, sleeper};
};

// White space is meant in the Unicode sense, so a no-break space (U+00A0) or an ideographic space
// (U+3000) also suppresses the added one. Empty text stays empty, and a trailing space is kept.
TEST(NormalizeOutputText, AddsOneLeadingSpaceUnlessTextStartsWithWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"hello", " hello"},
      {" hello", " hello"},
      {"\thello", "\thello"},
      {"\nhello", "\nhello"},
      {"\u00a0x", "\u00a0x"},
      {"\u3000x", "\u3000x"},
      {"привет ", " привет "},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(normalize_output_text(in), out) << in;
}

// The setting is compared without trimming or case folding, and whatever does not match falls back
// to the clipboard.
TEST(OutputMode, OnlyExactKeyboardSelectsTyping) {
  EXPECT_EQ(output_mode_from_setting("keyboard"), OutputMode::Keyboard);
  for (auto v : {"Keyboard", "clipboard", "", "keyboard "})
    EXPECT_EQ(output_mode_from_setting(v), OutputMode::Clipboard) << v;
  EXPECT_EQ(output_mode_name(OutputMode::Keyboard), "Keyboard");
  EXPECT_EQ(output_mode_name(OutputMode::Clipboard), "Clipboard");
  Fixture f;
  EXPECT_FALSE(make_output_method(OutputMode::Keyboard, f.deps, false)->uses_clipboard());
  EXPECT_TRUE(make_output_method(OutputMode::Clipboard, f.deps, false)->uses_clipboard());
}

// Text is split at line feeds and then into pieces of at most 20 characters, each followed by a 12
// ms pause: 45 characters go out as 20, 20 and 5. A line feed becomes Shift+Return without a
// pause, an empty line sends no text entry, and a carriage return stays in its piece.
TEST(KeyboardOutput, KeySequencesAndPauses) {
  const std::string forty_five(45, 'x');
  struct Case {
    std::string text;
    Entries after_releases;
  };
  const Case cases[] = {
      {"", {"drop"}},
      {"a\nb", {"text a", "sleep 12", "press Shift", "click Return", "release Shift", "text b", "sleep 12", "drop"}},
      {"a\n", {"text a", "sleep 12", "press Shift", "click Return", "release Shift", "drop"}},
      {"\n\n",
       {"press Shift", "click Return", "release Shift", "press Shift", "click Return", "release Shift", "drop"}},
      {forty_five,
       {"text " + std::string(20, 'x'), "sleep 12", "text " + std::string(20, 'x'), "sleep 12", "text xxxxx",
        "sleep 12", "drop"}},
      // Characters, not bytes: 19 Cyrillic letters and an emoji make one piece.
      {"ъъъъъъъъъъъъъъъъъъъ😀ж", {"text ъъъъъъъъъъъъъъъъъъъ😀", "sleep 12", "text ж", "sleep 12", "drop"}},
      {"a\r\nb",
       {"text a\r", "sleep 12", "press Shift", "click Return", "release Shift", "text b", "sleep 12", "drop"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    KeyboardOutput out(f.deps);
    ASSERT_TRUE(out.output(c.text)) << c.text;
    EXPECT_EQ(f.timeline.entries(), concat({kReleases, c.after_releases})) << c.text;
  }
}

// The input "a\nb" passes through typing, pressing and clicking, so one text reaches each failure
// point. In no case is "b" typed after the error. Shift is released after the drop only if its
// press had succeeded, which is why the last case ends with "drop".
TEST(KeyboardOutput, FailuresStopTheOutputAndReleaseHeldKeys) {
  struct Case {
    std::string failing;
    std::string error;
    Entries tail;
  };
  const Case cases[] = {
      {"text a", "Failed to type text: no display", {"text a FAILED", "drop"}},
      {"click Return",
       "Key error: no display",
       {"text a", "sleep 12", "press Shift", "click Return FAILED", "drop", "release Shift"}},
      {"press Shift", "Key error: no display", {"text a", "sleep 12", "press Shift FAILED", "drop"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.keyboard.fail_on(c.failing, "no display");
    auto r = KeyboardOutput(f.deps).output("a\nb");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), c.error);
    EXPECT_EQ(f.timeline.entries(), concat({kReleases, c.tail}));
  }
  // Failed modifier releases are of no consequence.
  Fixture f;
  // The release sequence comes before the typing, so this failure would stop the text from
  // appearing if it were treated as an error.
  f.keyboard.fail_on("release Alt", "x");
  EXPECT_TRUE(KeyboardOutput(f.deps).output("a"));
  EXPECT_EQ(f.keyboard.typed(), "a");
}

// The clipboard is filled and given 120 ms before any key is sent, since the paste chord makes the
// application read it. With the 30 ms after the modifier releases the pauses add up to 150 ms.
// Terminals get Ctrl+Shift+V instead of Ctrl+V.
TEST(ClipboardOutput, SetsClipboardThenSendsThePasteChord) {
  struct Case {
    bool terminal;
    Entries chord;
  };
  const Case cases[] = {
      {false, {"press Control", "click v", "release Control", "drop"}},
      {true, {"press Control", "press Shift", "click v", "release Shift", "release Control", "drop"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(ClipboardOutput(f.deps, c.terminal).output(" Привет"));
    // The two blanks after "set" are the separator of the entry and the leading space of the text
    // itself.
    EXPECT_EQ(f.timeline.entries(), concat({{"clipboard set  Привет", "sleep 120"}, kReleases, c.chord}));
    EXPECT_EQ(f.clipboard.current(), " Привет");  // left on the clipboard
    EXPECT_EQ(f.sleeper.total(), std::chrono::milliseconds(150));
  }
}

// The error prefix tells which step of the chord broke. A release that failed leaves Control
// counted as held, so the drop tries it again, while a failed press leaves nothing to release.
TEST(ClipboardOutput, FailureTexts) {
  struct Case {
    std::string failing;
    std::string error;
  };
  const Case cases[] = {
      {"press Control", "Key press error: denied"},
      {"click v", "Key click error: denied"},
      {"release Control", "Key release error: denied"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.keyboard.fail_on(c.failing, "denied");
    auto r = ClipboardOutput(f.deps, false).output("x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), c.error);
    // A Control still held when the sequence broke is released by the drop.
    EXPECT_EQ(f.timeline.entries().back(), c.failing == "press Control" ? "drop" : "release Control");
  }
  Fixture f;
  f.clipboard.fail_set("owner gone");
  auto r = ClipboardOutput(f.deps, false).output("x");
  EXPECT_EQ(r.error().what(), "Failed to set clipboard: owner gone");
  // The clipboard is set before a synthesiser is created, so a failure there ends the output
  // without touching the keyboard.
  EXPECT_EQ(f.keyboard.created(), 0);

  Fixture g;
  g.keyboard.fail_create("cannot open display");
  auto k = KeyboardOutput(g.deps).output("x");
  EXPECT_EQ(k.error().what(), "Failed to create keyboard synthesiser: cannot open display");
}

// The focused application: a copy chord puts `selection` on the clipboard.
void select_in_app(Fixture& f, std::optional<std::string> selection, std::string copy = "click c") {
  // The callback runs after this function has returned, so the selection and the copy entry are
  // captured by value. The fixture is captured by reference and must outlive its keyboard. Without
  // a selection the clipboard stays as it was, like a copy chord with nothing selected.
  f.keyboard.on_entry([&f, selection, copy](const std::string& e) {
    if (e == copy && selection) f.clipboard.set_external(*selection);
  });
}

// A selection is recognised by the clipboard differing from the backup after the copy chord.
// Selecting text equal to the backup therefore counts as no selection. White space alone is
// dropped too, but other text is returned untrimmed. If the clipboard held no text before, there
// is nothing to put back and the selection stays there.
TEST(CaptureSelectedText, Outcomes) {
  // Debug logging is switched on for the table and reset in the last line of the test. An ASSERT
  // in between could return early and leave it on for later tests.
  log::init({.env_directives = log::parse_directives("quor_varnu::output=debug"), .log_dir = {}, .console = false});
  struct Case {
    const char* name;
    std::optional<std::string> backup;
    std::optional<std::string> selection;
    std::optional<std::string> result;
    std::optional<std::string> clipboard_after;
  };
  const Case cases[] = {
      {"nothing selected", "old", std::nullopt, std::nullopt, "old"},
      {"selection restored over backup", "old", "chosen words", "chosen words", "old"},
      {"no text before (an image)", std::nullopt, "chosen", "chosen", "chosen"},
      {"only white space", "old", " \n\t", std::nullopt, "old"},
      {"equal to backup", "same", "same", std::nullopt, "same"},
      {"untrimmed", std::nullopt, "  padded  ", "  padded  ", "  padded  "},
  };
  for (const auto& c : cases) {
    test::LogCapture logs;
    Fixture f;
    f.clipboard.set_external(c.backup);
    select_in_app(f, c.selection);
    EXPECT_EQ(capture_selected_text(f.deps, false), c.result) << c.name;
    EXPECT_EQ(f.clipboard.current(), c.clipboard_after) << c.name;
    EXPECT_EQ(logs.matching("Selected text capture: ").size(), 1u);
    // With backup "old" and no selection the clipboard still reads "old", so the message is
    // expected. Without a backup there is nothing to compare with, and it must be absent.
    bool unchanged = c.backup && (!c.selection || *c.selection == *c.backup);
    EXPECT_EQ(logs.contains("Selected text equals clipboard backup — Cmd+C had no effect, ignoring"), unchanged)
        << c.name;
  }
  log::init({.env_directives = {}, .log_dir = {}, .console = false});
}

// The 100 ms pause gives the application time to answer the chord before the clipboard is read.
// Reads and external changes leave no timeline entry, so "clipboard set before" is the restore.
// The terminal run starts without clipboard text and thus has none.
TEST(CaptureSelectedText, ChordsAndPauseInNormalWindowsAndTerminals) {
  Fixture f;
  f.clipboard.set_external("before");
  select_in_app(f, "sel");
  test::LogCapture logs;
  EXPECT_EQ(capture_selected_text(f.deps, false), "sel");
  EXPECT_EQ(f.timeline.entries(),
            (Entries{"press Control", "click c", "release Control", "drop", "sleep 100", "clipboard set before"}));
  EXPECT_TRUE(logs.contains("Selected text capture: backup_len=6, selected_len=3"));

  Fixture t;
  select_in_app(t, "ls -la");
  EXPECT_EQ(capture_selected_text(t.deps, true), "ls -la");
  EXPECT_EQ(t.timeline.entries(), (Entries{"press Control", "press Shift", "click c", "release Shift",
                                           "release Control", "drop", "sleep 100"}));

  // Without Shift held a terminal must not receive a bare Ctrl+C.
  Fixture u;
  u.keyboard.fail_on("press Shift", "x");
  EXPECT_EQ(capture_selected_text(u.deps, true), std::nullopt);
  EXPECT_EQ(u.timeline.entries(),
            (Entries{"press Control", "press Shift FAILED", "release Control", "drop", "sleep 100"}));

  // A synthesiser that cannot be created still waits and reads.
  Fixture v;
  v.keyboard.fail_create("no display");
  EXPECT_EQ(capture_selected_text(v.deps, false), std::nullopt);
  EXPECT_EQ(v.timeline.entries(), (Entries{"sleep 100"}));
}

TEST(CaptureSelectedText, AFailedRestoreOfTheUsersClipboardIsLogged) {
  Fixture f;
  f.clipboard.set_external("the user's text");
  select_in_app(f, "sel");
  // The simulated copy still works, because fail_set does not affect set_external. Only the
  // restore fails, and the caller still gets the selection.
  f.clipboard.fail_set("the selection owner is gone");
  test::LogCapture logs;
  EXPECT_EQ(capture_selected_text(f.deps, false), "sel");
  EXPECT_EQ(f.clipboard.current(), "sel");
  EXPECT_TRUE(
      logs.contains("WARN quor_varnu::output: Could not restore the clipboard after selected text capture: "
                    "the selection owner is gone"));
}

// Names match in any case and with a directory in front, but not by substring: "sterm-notes"
// contains "term" and is still no terminal.
TEST(TerminalApps, KnownTerminalsByExecutableOrClass) {
  for (auto name : {"gnome-terminal-server", "xterm", "Alacritty", "konsole", "/usr/bin/kitty", "XTerm", "foot"})
    EXPECT_TRUE(is_terminal_app(name)) << name;
  for (auto name : {"firefox", "code", "", "gedit", "sterm-notes", "terminal-notes"})
    EXPECT_FALSE(is_terminal_app(name)) << name;
}

}  // namespace
}  // namespace quor::output
