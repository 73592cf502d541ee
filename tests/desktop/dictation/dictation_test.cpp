// The whole program, end to end: the real quor-dive executable records a
// virtual microphone that plays espeak-ng speech, sends the recording to a
// local OpenAI-compatible transcription server that recognises it offline,
// and types or pastes the sentence into a focused text window when the
// hotkey, pressed through XTest, is let go. Each case runs a fresh program
// with private settings, database and log.
//
// The harness cases check the pieces on their own, so that a failure of the
// whole is easy to place: the recogniser behind the server, the microphone
// feeder heard through PulseAudio, and typing into the target window.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include <X11/X.h>
#include <X11/keysym.h>
#undef Status

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/wav.h"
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

const std::string kApiKey = "gsk_local_test_key";
const std::vector<std::string> kSentences = {
    "hello world this is a dictation test",
    "good morning open the door",
    "please send the report tomorrow",
    "the quick brown fox jumps over the lazy dog",
};

bool has_desktop() {
  return std::getenv("DISPLAY") && std::getenv("PULSE_SERVER");
}

std::shared_ptr<test::SpeechRecognizer>& recognizer() {
  static std::shared_ptr<test::SpeechRecognizer> r;
  return r;
}

std::string wav_bytes(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  auto pcm = std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2);
  auto wav = audio::encode_wav(pcm, rate);
  return std::string(wav.begin(), wav.end());
}

class DictationDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!has_desktop()) return;
    gtk_init(nullptr, nullptr);
    auto made = test::SpeechRecognizer::create(kSentences);
    ASSERT_TRUE(made) << made.error().what();
    recognizer() = std::move(*made);
  }
  static void TearDownTestSuite() { recognizer().reset(); }

  void SetUp() override {
    if (!has_desktop()) GTEST_SKIP() << "needs scripts/desktop-env (X display and PulseAudio)";
    ASSERT_TRUE(recognizer());
  }
};

// --- The harness on its own ---

TEST_F(DictationDesktop, ServerRecognisesSpokenWavAndChecksTheKey) {
  TempDir dir;
  test::TranscriptionServer server(recognizer(), kApiKey);
  httplib::Client client("127.0.0.1", std::stoi(server.base_url().substr(server.base_url().rfind(':') + 1)));
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& sentence = kSentences[i];
    auto speech = test::speak(sentence, 16000, 1, dir.path());
    ASSERT_TRUE(speech) << speech.error().what();
    httplib::MultipartFormDataItems form = {{"model", "whisper-large-v3-turbo", "", ""},
                                            {"file", wav_bytes(*speech, 16000), "audio.wav", "audio/wav"}};
    const char* path = i == 0 ? "/openai/v1/audio/transcriptions" : "/v1/audio/transcriptions";
    auto res = client.Post(path, {{"Authorization", "Bearer " + kApiKey}}, form);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(nlohmann::json::parse(res->body).at("text"), sentence);

    auto refused = client.Post(path, {{"Authorization", "Bearer wrong"}}, form);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
  }
}

TEST_F(DictationDesktop, FeederSpeaksThroughTheDefaultSourceInRealTime) {
  TempDir dir;
  auto feeder = test::MicFeeder::start(dir.path());
  ASSERT_TRUE(feeder) << feeder.error().what();
  auto speech = test::speak(kSentences[1], test::MicFeeder::kRate, test::MicFeeder::kChannels, dir.path());
  ASSERT_TRUE(speech) << speech.error().what();

  // Record the default source as any client would, at its own format.
  const auto raw = dir / "heard.raw";
  std::thread recorder([&] {
    test::run_command("timeout -s INT 6 parecord --raw --format=s16le --rate=48000 --channels=2 '" + raw.string() +
                      "' 2>&1");
  });
  std::this_thread::sleep_for(800ms);
  (*feeder)->play(*speech);
  EXPECT_TRUE((*feeder)->wait_until_played(20s));
  recorder.join();

  const auto heard = dir / "heard.wav";
  int status = 0;
  test::run_command("sox -t raw -r 48000 -c 2 -b 16 -e signed-integer '" + raw.string() + "' -r 16000 -c 1 '" +
                        heard.string() + "' 2>&1",
                    &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(heard, std::ios::binary);
  auto wav = test::parse_wav(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(wav) << wav.error().what();
  // About six seconds were recorded, so the source was fed in real time.
  EXPECT_GT(wav->samples.size(), 16000u * 4);
  EXPECT_EQ(recognizer()->recognize(wav->samples), kSentences[1]);
}

TEST_F(DictationDesktop, TargetWindowReceivesTypedText) {
  test::TargetWindow window;
  ASSERT_TRUE(window.focused());
  std::thread typist([] { test::run_command("xdotool type --delay 20 'typed into the target'"); });
  EXPECT_TRUE(test::pump_until([&] { return window.text() == "typed into the target"; }, 20s)) << window.text();
  typist.join();
}

// --- The program end to end ---

struct ProgramSettings {
  std::string stt_provider = "groq-whisper";
  std::string output_mode = "keyboard";
  std::string hotkey = "Ctrl+Space";
};

class EndToEnd : public DictationDesktop {
 protected:
  void SetUp() override {
    DictationDesktop::SetUp();
    if (IsSkipped()) return;
    store_key_in_keyring();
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
    (void)platform::SecretCredentialStore().remove(kKeychainService, "stt_api_key");
  }

  // The speech key, where the user's settings page would have put it.
  static void store_key_in_keyring() {
    auto stored = platform::SecretCredentialStore().set(kKeychainService, "stt_api_key", kApiKey);
    ASSERT_TRUE(stored) << stored.error().what();
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path data_dir() const { return home() / ".local" / "share" / kIdentifier; }

  // Writes the settings and starts the program; returns once it has set
  // itself up (hotkey registered, tray built).
  void start_program(const ProgramSettings& s) {
    fs::create_directories(data_dir());
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    nlohmann::json config = {{"stt_provider", s.stt_provider},
                             {"polish_enabled", false},
                             {"output_mode", s.output_mode},
                             {"hotkey", s.hotkey},
                             {"hotkey_mode", "hold"},
                             {"start_minimized", true},
                             {"auto_start", false},
                             {"ui_language", "en"},
                             // Stored settings of this version: no output-mode migration.
                             {"output_mode_migrated", true}};
    std::ofstream(data_dir() / "settings.json") << nlohmann::json{{"zod_config", config}}.dump(2);

    auto launched = test::ProgramProcess::launch(QUOR_BINARY,
                                                 {{"HOME", home().string()},
                                                  {"XDG_DATA_HOME", (home() / ".local" / "share").string()},
                                                  {"XDG_CONFIG_HOME", (home() / ".config").string()},
                                                  {"XDG_CACHE_HOME", (home() / ".cache").string()},
                                                  {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                                                  {"QUOR_VARNU_STT_BASE_URL", server_->base_url()},
                                                  {"SPDLOG_LEVEL", "quor_varnu=debug"}},
                                                 dir_ / "program.log");
    ASSERT_TRUE(launched) << launched.error().what();
    program_ = std::move(*launched);
    ASSERT_TRUE(wait_for_output("Quor-Varnu started", 60s)) << program_->output();
    // The program's windows are hidden or cannot take the focus, but let
    // the target window have it for sure.
    window_->refocus();
    ASSERT_TRUE(window_->focused());
  }

  // The first line of the program's daily log file that holds `text`.
  std::string log_line_with(const std::string& text) const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_dir() / "logs", ec)) {
      if (!entry.path().filename().string().starts_with("quor.log.")) continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return line;
    }
    return "";
  }

  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit, std::size_t occurrences = 1) {
    return test::pump_until(
               [&] {
                 const std::string out = program_->output();
                 std::size_t n = 0;
                 for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
                 return n >= occurrences || !program_->running();
               },
               limit) &&
           program_->running();
  }

  // Holds the hotkey (pressing `keys` in order) while `sentence` is spoken,
  // then lets go (in reverse order).
  void dictate(const std::vector<unsigned long>& keys, const std::string& sentence) {
    auto speech = test::speak(sentence, test::MicFeeder::kRate, test::MicFeeder::kChannels, dir_.path());
    ASSERT_TRUE(speech) << speech.error().what();
    test::XTestKeys xkeys;
    for (auto k : keys) xkeys.press(k);
    // Speak only once the microphone is open, so the first word is heard.
    const bool recording = wait_for_output("[Pipeline Timing] audio device open", 30s);
    if (recording) {
      feeder_->play(*speech);
      EXPECT_TRUE(test::pump_until([&] { return feeder_->wait_until_played(0ms); }, 30s));
      test::pump_gtk(400ms);  // a little trailing silence
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) xkeys.release(*it);
    ASSERT_TRUE(recording) << "the hotkey did not start a recording\n" << program_->output();
  }

  // Waits for `text` in the target window and for the history row, then
  // checks that exactly one dictation happened.
  void expect_dictated(const std::string& sentence) {
    EXPECT_TRUE(test::pump_until([&] { return window_->text() == " " + sentence; }, 60s))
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
    EXPECT_EQ(rows[0].raw_text, sentence);
    EXPECT_EQ(rows[0].polished_text, sentence);
    EXPECT_EQ(server_->transcripts(), std::vector<std::string>{sentence});
    // Nothing further arrives.
    test::pump_gtk(500ms);
    EXPECT_EQ(window_->text(), " " + sentence);
  }

  // The transcription requests (the pre-warm's HEAD requests aside).
  std::vector<test::ReceivedRequest> uploads() const {
    std::vector<test::ReceivedRequest> posts;
    for (auto& r : server_->requests())
      if (r.method == "POST") posts.push_back(std::move(r));
    return posts;
  }

  TempDir dir_;
  std::unique_ptr<test::MicFeeder> feeder_;
  std::unique_ptr<test::TranscriptionServer> server_;
  std::unique_ptr<test::TargetWindow> window_;
  std::unique_ptr<test::ProgramProcess> program_;
};

TEST_F(EndToEnd, HeldHotkeyTypesTheSpokenSentence) {
  ASSERT_NO_FATAL_FAILURE(
      start_program({.stt_provider = "groq-whisper", .output_mode = "keyboard", .hotkey = "Ctrl+Space"}));
  ASSERT_NO_FATAL_FAILURE(dictate({XK_Control_L, XK_space}, kSentences[0]));
  expect_dictated(kSentences[0]);
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/openai/v1/audio/transcriptions");
}

TEST_F(EndToEnd, HeldHotkeyPastesTheSpokenSentence) {
  ASSERT_NO_FATAL_FAILURE(
      start_program({.stt_provider = "openai-whisper", .output_mode = "clipboard", .hotkey = "Ctrl+Alt+J"}));
  ASSERT_NO_FATAL_FAILURE(dictate({XK_Control_L, XK_Alt_L, XK_j}, kSentences[1]));
  expect_dictated(kSentences[1]);
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/audio/transcriptions");
  // The pasted text stays on the clipboard.
  EXPECT_EQ(test::run_command("xclip -o -selection clipboard"), " " + kSentences[1]);
}

TEST_F(EndToEnd, OccupiedHotkeyWarnsAndCtrlSpaceStillDictates) {
  test::HeldKeyGrab other_program(XK_d, ControlMask | ShiftMask);
  ASSERT_TRUE(other_program.held());
  ASSERT_NO_FATAL_FAILURE(start_program({.output_mode = "keyboard", .hotkey = "Ctrl+Shift+D"}));
  const std::string warning = log_line_with("Failed to enable hotkey 'Ctrl+Shift+D' (may be occupied): ");
  EXPECT_NE(warning.find(" WARN "), std::string::npos) << "log line: " << warning << "\n" << program_->output();
  ASSERT_NO_FATAL_FAILURE(dictate({XK_Control_L, XK_space}, kSentences[2]));
  expect_dictated(kSentences[2]);
}

TEST_F(EndToEnd, ModifierOnlyHotkeyDictates) {
  ASSERT_NO_FATAL_FAILURE(start_program({.output_mode = "keyboard", .hotkey = "Ctrl+Shift"}));
  ASSERT_NO_FATAL_FAILURE(dictate({XK_Control_L, XK_Shift_L}, kSentences[3]));
  expect_dictated(kSentences[3]);
}

}  // namespace
}  // namespace quor
