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
#include <gtk/gtk.h>
#include <httplib.h>  // before X11, whose macros clash with its names

#include <X11/X.h>
#include <X11/keysym.h>
#undef Status

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/paths.h"
#include "desktop_harness.h"
#include "platform/linux/secret/secret_credential_store.h"
#include "speech_recognizer.h"
#include "storage/history_store.h"
#include "storage/service_keys.h"
#include "support/temp_dir.h"
#include "transcription_server.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::TempDir;

const std::string kApiKey = "gsk_local_pages_key";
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

class PagesEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!has_desktop()) return;
    gtk_init(nullptr, nullptr);
    auto made = test::SpeechRecognizer::create({kSentence, "hello world this is a dictation test"});
    ASSERT_TRUE(made) << made.error().what();
    recognizer() = std::move(*made);
  }
  static void TearDownTestSuite() { recognizer().reset(); }

  static bool has_desktop() { return std::getenv("DISPLAY") && std::getenv("PULSE_SERVER"); }
  static std::shared_ptr<test::SpeechRecognizer>& recognizer() {
    static std::shared_ptr<test::SpeechRecognizer> r;
    return r;
  }

  void SetUp() override {
    if (!has_desktop()) GTEST_SKIP() << "needs scripts/desktop-env (X display and PulseAudio)";
    ASSERT_TRUE(recognizer());
    auto stored = platform::SecretCredentialStore().set(kKeychainService, "stt_api_key", kApiKey);
    ASSERT_TRUE(stored) << stored.error().what();
    auto feeder = test::MicFeeder::start(dir_.path());
    ASSERT_TRUE(feeder) << feeder.error().what();
    feeder_ = std::move(*feeder);
    server_ = std::make_unique<test::TranscriptionServer>(recognizer(), kApiKey);
  }

  void TearDown() override {
    if (IsSkipped()) return;
    if (program_) {
      program_->stop();
      if (HasFailure()) std::fprintf(stderr, "--- program output ---\n%s\n", program_->output().c_str());
    }
    program_.reset();
    window_.reset();
    server_.reset();
    feeder_.reset();
    (void)platform::SecretCredentialStore().remove(kKeychainService, "stt_api_key");
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path data_dir() const { return home() / ".local" / "share" / kIdentifier; }

  // Starts the program with its main window shown on the home page, past
  // the onboarding; returns its window id.
  std::string start_program() {
    fs::create_directories(data_dir());
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    nlohmann::json config = {{"stt_provider", "groq-whisper"},
                             {"polish_enabled", false},
                             {"output_mode", "keyboard"},
                             {"hotkey", "Ctrl+Space"},
                             {"hotkey_mode", "hold"},
                             {"start_minimized", false},
                             {"auto_start", false},
                             {"ui_language", "en"},
                             {"theme", "light"},
                             {"output_mode_migrated", true}};
    std::ofstream(data_dir() / "settings.json")
        << nlohmann::json{{"zod_config", config}, {"onboarding_completed", true}}.dump(2);

    auto launched = test::ProgramProcess::launch(QUOR_BINARY,
                                                 {{"HOME", home().string()},
                                                  {"XDG_DATA_HOME", (home() / ".local" / "share").string()},
                                                  {"XDG_CONFIG_HOME", (home() / ".config").string()},
                                                  {"XDG_CACHE_HOME", (home() / ".cache").string()},
                                                  {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                                                  {"QUOR_VARNU_STT_BASE_URL", server_->base_url()},
                                                  {"SPDLOG_LEVEL", "quor_varnu=debug"}},
                                                 dir_ / "program.log");
    EXPECT_TRUE(launched) << launched.error().what();
    if (!launched) return "";
    program_ = std::move(*launched);
    EXPECT_TRUE(wait_for_output("Quor-Varnu started", 60s)) << program_->output();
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

  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
    return test::pump_until([&] { return program_->output().find(text) != std::string::npos || !program_->running(); },
                            limit) &&
           program_->running();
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

  std::vector<HistoryEntry> history_rows() const {
    auto store = HistoryStore::open(data_dir() / "quor_varnu.db");
    if (!store) return {};
    auto listed = (*store)->list(10, 0);
    return listed ? std::move(*listed) : std::vector<HistoryEntry>{};
  }

  TempDir dir_;
  std::unique_ptr<test::MicFeeder> feeder_;
  std::unique_ptr<test::TranscriptionServer> server_;
  std::unique_ptr<test::TargetWindow> window_;
  std::unique_ptr<test::ProgramProcess> program_;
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
  window_ = std::make_unique<test::TargetWindow>();
  window_->refocus();
  ASSERT_TRUE(test::pump_until([&] { return window_->focused(); }, 5s));
  auto speech = test::speak(kSentence, test::MicFeeder::kRate, test::MicFeeder::kChannels, dir_.path());
  ASSERT_TRUE(speech) << speech.error().what();
  {
    test::XTestKeys xkeys;
    for (auto k : {XK_Control_L, XK_Alt_L, XK_k}) xkeys.press(k);
    const bool recording = wait_for_output("[Pipeline Timing] audio device open", 30s);
    if (recording) {
      feeder_->play(*speech);
      EXPECT_TRUE(test::pump_until([&] { return feeder_->wait_until_played(0ms); }, 30s));
      test::pump_gtk(400ms);
    }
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
