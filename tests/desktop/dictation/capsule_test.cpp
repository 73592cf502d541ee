// The capsule window of the real program, end to end: it places itself
// bottom-centre, a click on it starts a dictation while the virtual
// microphone speaks, a second click stops it, and the sentence lands in the
// focused window with one history row. The window's size and place follow
// the states, read from the X server as xwininfo reports them.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>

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

const std::string kApiKey = "gsk_local_capsule_key";
const std::string kSentence = "good morning open the door";

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool viewable = false;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y << (g.viewable ? " shown" : " hidden");
}

// The capsule's top-level window as xwininfo sees it.
Geometry capsule_geometry(const std::string& id) {
  const std::string info = test::run_command("xwininfo -id " + id + " 2>/dev/null");
  Geometry g;
  auto number = [&](const char* label) {
    std::smatch m;
    std::regex re(std::string(label) + R"(:\s+(-?\d+))");
    return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
  };
  g.x = number("Absolute upper-left X");
  g.y = number("Absolute upper-left Y");
  g.width = number("Width");
  g.height = number("Height");
  g.viewable = info.find("IsViewable") != std::string::npos;
  return g;
}

class CapsuleDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) return;
    gtk_init(nullptr, nullptr);
    auto made = test::SpeechRecognizer::create({kSentence, "hello world this is a dictation test"});
    ASSERT_TRUE(made) << made.error().what();
    recognizer() = std::move(*made);
  }
  static void TearDownTestSuite() { recognizer().reset(); }
  static std::shared_ptr<test::SpeechRecognizer>& recognizer() {
    static std::shared_ptr<test::SpeechRecognizer> r;
    return r;
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs scripts/desktop-env";
    auto stored = platform::SecretCredentialStore().set(kKeychainService, "stt_api_key", kApiKey);
    ASSERT_TRUE(stored) << stored.error().what();
    auto feeder = test::MicFeeder::start(dir_.path());
    ASSERT_TRUE(feeder) << feeder.error().what();
    feeder_ = std::move(*feeder);
    server_ = std::make_unique<test::TranscriptionServer>(recognizer(), kApiKey);
    window_ = std::make_unique<test::TargetWindow>();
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
    test::run_command("xdotool mousemove 5 5");
    (void)platform::SecretCredentialStore().remove(kKeychainService, "stt_api_key");
  }

  fs::path data_dir() const { return dir_ / "home" / ".local" / "share" / kIdentifier; }

  void start_program() {
    fs::create_directories(data_dir());
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    nlohmann::json config = {{"stt_provider", "groq-whisper"},
                             {"polish_enabled", false},
                             {"output_mode", "keyboard"},
                             {"hotkey", "Ctrl+Alt+K"},
                             {"start_minimized", true},
                             {"auto_start", false},
                             {"ui_language", "en"},
                             {"capsule_auto_hide", false},
                             {"max_recording_seconds", 60},
                             {"output_mode_migrated", true}};
    std::ofstream(data_dir() / "settings.json")
        << nlohmann::json{{"zod_config", config}, {"onboarding_completed", true}}.dump(2);
    const fs::path home = dir_ / "home";
    auto launched = test::ProgramProcess::launch(QUOR_BINARY,
                                                 {{"HOME", home.string()},
                                                  {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                                                  {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                  {"XDG_CACHE_HOME", (home / ".cache").string()},
                                                  {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                                                  {"QUOR_VARNU_STT_BASE_URL", server_->base_url()},
                                                  {"SPDLOG_LEVEL", "quor_varnu=debug"}},
                                                 dir_ / "program.log");
    ASSERT_TRUE(launched) << launched.error().what();
    program_ = std::move(*launched);
    ASSERT_TRUE(wait_for_output("Quor-Varnu started", 60s)) << program_->output();
    window_->refocus();
  }

  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
    return test::pump_until([&] { return program_->output().find(text) != std::string::npos || !program_->running(); },
                            limit) &&
           program_->running();
  }

  // Waits until the capsule window has `want`; the last geometry seen.
  Geometry wait_for_geometry(const std::string& id, const Geometry& want, std::chrono::milliseconds limit = 15s) {
    Geometry seen;
    test::pump_until(
        [&] {
          seen = capsule_geometry(id);
          return seen == want;
        },
        limit);
    return seen;
  }

  test::TempDir dir_;
  std::unique_ptr<test::MicFeeder> feeder_;
  std::unique_ptr<test::TranscriptionServer> server_;
  std::unique_ptr<test::TargetWindow> window_;
  std::unique_ptr<test::ProgramProcess> program_;
};

TEST_F(CapsuleDesktop, ClicksDictateIntoTheFocusedWindowAndTheWindowFollowsTheStates) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  std::string id;
  test::pump_until(
      [&] {
        id = test::run_command("xdotool search --name '^Quor Dive Capsule$' 2>/dev/null | head -1");
        return !id.empty();
      },
      20s);
  ASSERT_FALSE(id.empty()) << "no capsule window";

  // Idle: 36×36 pill + 12 px around it, centred 80 px above the bottom of
  // the 1920×1080 screen.
  const Geometry idle{930, 940, 60, 60, true};
  ASSERT_EQ(wait_for_geometry(id, idle), idle);

  // The pill's centre: 12 px margin + 18 px.
  const std::string click = "xdotool mousemove 960 970 click 1";
  auto speech = test::speak(kSentence, test::MicFeeder::kRate, test::MicFeeder::kChannels, dir_.path());
  ASSERT_TRUE(speech) << speech.error().what();
  test::run_command(click);
  ASSERT_TRUE(wait_for_output("[Pipeline Timing] audio device open", 30s)) << "the click did not start a recording";
  // Recording: 200×36, the left edge and the vertical centre kept.
  const Geometry recording{930, 940, 224, 60, true};
  EXPECT_EQ(wait_for_geometry(id, recording), recording);
  EXPECT_TRUE(window_->focused()) << "the capsule took the focus";

  feeder_->play(*speech);
  EXPECT_TRUE(test::pump_until([&] { return feeder_->wait_until_played(0ms); }, 30s));
  test::pump_gtk(400ms);
  test::run_command(click);

  EXPECT_TRUE(test::pump_until([&] { return window_->text() == " " + kSentence; }, 60s))
      << "target window has \"" << window_->text() << "\"";
  std::vector<HistoryEntry> rows;
  test::pump_until(
      [&] {
        auto store = HistoryStore::open(data_dir() / "quor_varnu.db");
        if (!store) return false;
        auto listed = (*store)->list(10, 0);
        if (listed) rows = std::move(*listed);
        return !rows.empty();
      },
      20s);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].raw_text, kSentence);

  // Back to idle once the pointer leaves the pill (through the window's
  // margin, as a hand on the mouse does).
  test::run_command("xdotool mousemove 960 996 sleep 0.3 mousemove 5 5");
  EXPECT_EQ(wait_for_geometry(id, idle), idle);
  test::pump_gtk(500ms);
  EXPECT_EQ(window_->text(), " " + kSentence);
  EXPECT_EQ(server_->transcripts(), std::vector<std::string>{kSentence});
}

}  // namespace
}  // namespace quor
