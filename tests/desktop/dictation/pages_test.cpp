// The settings and history pages in the real program, driven like a person
// would: the mouse and XTest keys on the main window of the quor-dive
// executable. A hotkey recorded on the settings page is registered and
// stored, its next press dictates through the local transcription server,
// and the history page lists the dictation (its copy button puts the text on
// the clipboard).
//
// The page is reached by clicking at places of the main window's default
// 900×700 layout in English: the sidebar's links, the hotkey field at the
// top of the settings page, and the history page's search field.

#include <gtest/gtest.h>
#include <httplib.h>  // before X11, whose macros clash with its names

#include <X11/X.h>
#include <X11/keysym.h>
#undef Status

#include <nlohmann/json.hpp>

#include <fstream>

#include "desktop_harness.h"
#include "storage/history_store.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
const std::string kSentence = "good morning open the door";

// Window coordinates of the main window's default layout (English).
struct Point {
  int x;
  int y;
};
constexpr Point kSettingsLink{70, 128};
constexpr Point kHistoryLink{70, 165};
constexpr Point kHotkeyField{650, 144};
constexpr Point kHistorySearch{550, 83};

class PagesEndToEnd : public test::ProgramTest {
 protected:
  // Starts the program with its main window shown on the home page, past
  // the onboarding; returns its window id.
  std::string start_program() {
    ProgramTest::start_program({{"stt_provider", "groq-whisper"},
                                {"polish_enabled", false},
                                {"output_mode", "keyboard"},
                                {"hotkey", "Ctrl+Space"},
                                {"hotkey_mode", "hold"},
                                {"start_minimized", false},
                                {"auto_start", false},
                                {"ui_language", "en"},
                                {"theme", "light"},
                                {"output_mode_migrated", true}},
                               true);
    if (HasFatalFailure()) return "";
    std::string id;
    test::pump_until(
        [&] {
          id = test::run_command("timeout 5 xdotool search --onlyvisible --name '^Quor Dive$' 2>/dev/null | head -n1");
          return !id.empty();
        },
        30s);
    EXPECT_FALSE(id.empty()) << "the main window did not show";
    return id;
  }

  void activate(const std::string& window) {
    test::run_command("timeout 5 xdotool windowactivate --sync " + window + " 2>&1");
    test::pump_gtk(300ms);
  }

  void click(const std::string& window, Point at) {
    test::run_command("timeout 5 xdotool mousemove --window " + window + " " + std::to_string(at.x) + " " +
                      std::to_string(at.y) + " click 1 2>&1");
    test::pump_gtk(200ms);
  }

  void press_and_release(const std::vector<unsigned long>& keys) {
    test::XTestKeys xkeys;
    for (auto k : keys) xkeys.press(k);
    test::pump_gtk(100ms);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) xkeys.release(*it);
    test::pump_gtk(100ms);
  }

  std::string stored_hotkey() const {
    std::ifstream in(data_dir() / "settings.json");
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("zod_config")) return "";
    return json["zod_config"].value("hotkey", "");
  }
};

TEST_F(PagesEndToEnd, RecordedHotkeyDictatesAndTheHistoryPageListsIt) {
  const std::string main_window = start_program();
  ASSERT_FALSE(main_window.empty());
  activate(main_window);
  test::pump_gtk(4s);  // the page loads its settings and lists

  // Settings page: the hotkey field listens, Ctrl+Alt+K is taken 1500 ms
  // after it was pressed.
  click(main_window, kSettingsLink);
  test::pump_gtk(1500ms);
  click(main_window, kHotkeyField);
  test::pump_gtk(500ms);
  press_and_release({XK_Control_L, XK_Alt_L, XK_k});
  EXPECT_TRUE(test::pump_until([&] { return stored_hotkey() == "Ctrl+Alt+K"; }, 15s))
      << "stored hotkey: " << stored_hotkey() << "\n"
      << program_->output();

  // The new combination dictates into another window.
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  auto speech = speech_of(kSentence);
  ASSERT_TRUE(speech) << speech.error().what();
  {
    test::XTestKeys xkeys;
    for (auto k : {XK_Control_L, XK_Alt_L, XK_k}) xkeys.press(k);
    const bool recording = wait_for_output("[Pipeline Timing] audio device open", 30s);
    if (recording) say(*speech);
    for (auto k : {XK_k, XK_Alt_L, XK_Control_L}) xkeys.release(k);
    ASSERT_TRUE(recording) << "the recorded hotkey did not start a recording\n" << program_->output();
  }
  EXPECT_TRUE(test::pump_until([&] { return window_->text() == " " + kSentence; }, 60s))
      << "target window has \"" << window_->text() << "\"";
  std::vector<HistoryEntry> rows;
  ASSERT_TRUE(test::pump_until(
      [&] {
        rows = history_rows();
        return !rows.empty();
      },
      20s));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].polished_text, kSentence);

  // History page: the search field, then the first entry's copy button.
  test::run_command("printf 'nothing yet' | xclip -selection clipboard >/dev/null 2>&1");
  activate(main_window);
  click(main_window, kHistoryLink);
  test::pump_gtk(1500ms);
  click(main_window, kHistorySearch);
  press_and_release({XK_Tab});
  press_and_release({XK_Return});
  std::string clipboard;
  EXPECT_TRUE(test::pump_until(
      [&] {
        clipboard = test::run_command("timeout 5 xclip -o -selection clipboard 2>/dev/null");
        return clipboard == kSentence;
      },
      10s))
      << "clipboard: \"" << clipboard << "\"";
}

}  // namespace
}  // namespace quor
