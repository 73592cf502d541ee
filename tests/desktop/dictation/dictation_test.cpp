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
#include "desktop_harness.h"
#include "speech_recognizer.h"
#include "storage/history_store.h"
#include "transcription_server.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::vector<std::string>& kSentences = test::kTestSentences;

std::string wav_bytes(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  auto pcm = std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2);
  auto wav = audio::encode_wav(pcm, rate);
  return std::string(wav.begin(), wav.end());
}

using DictationDesktop = test::ProgramTest;

// --- The harness on its own ---

TEST_F(DictationDesktop, ServerRecognisesSpokenWavAndChecksTheKey) {
  const std::string base = server_->base_url();
  httplib::Client client("127.0.0.1", std::stoi(base.substr(base.rfind(':') + 1)));
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& sentence = kSentences[i];
    auto speech = test::speak(sentence, 16000, 1, dir_.path());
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
  auto speech = speech_of(kSentences[1]);
  ASSERT_TRUE(speech) << speech.error().what();

  // Record the default source as any client would, at its own format.
  const auto raw = dir_ / "heard.raw";
  std::thread recorder([&] {
    test::run_command("timeout -s INT 6 parecord --raw --format=s16le --rate=48000 --channels=2 '" + raw.string() +
                      "' 2>&1");
  });
  std::this_thread::sleep_for(800ms);
  feeder_->play(*speech);
  EXPECT_TRUE(feeder_->wait_until_played(20s));
  recorder.join();

  const auto heard = dir_ / "heard.wav";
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
  // Writes the settings and starts the program; returns once it has set
  // itself up (hotkey registered, tray built).
  void start_program(const ProgramSettings& s) {
    ASSERT_NO_FATAL_FAILURE(open_target_window());
    ASSERT_NO_FATAL_FAILURE(ProgramTest::start_program({{"stt_provider", s.stt_provider},
                                                        {"polish_enabled", false},
                                                        {"output_mode", s.output_mode},
                                                        {"hotkey", s.hotkey},
                                                        {"hotkey_mode", "hold"},
                                                        {"start_minimized", true},
                                                        {"auto_start", false},
                                                        {"ui_language", "en"},
                                                        // Stored settings of this version: no output-mode migration.
                                                        {"output_mode_migrated", true}}));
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

  // Holds the hotkey (pressing `keys` in order) while `sentence` is spoken,
  // then lets go (in reverse order).
  void dictate(const std::vector<unsigned long>& keys, const std::string& sentence) {
    auto speech = speech_of(sentence);
    ASSERT_TRUE(speech) << speech.error().what();
    test::XTestKeys xkeys;
    for (auto k : keys) xkeys.press(k);
    // Speak only once the microphone is open, so the first word is heard.
    const bool recording = wait_for_output("[Pipeline Timing] audio device open", 30s);
    if (recording) say(*speech);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) xkeys.release(*it);
    ASSERT_TRUE(recording) << "the hotkey did not start a recording\n" << program_->output();
  }

  // Waits for `text` in the target window and for the history row, then
  // checks that exactly one dictation happened.
  void expect_dictated(const std::string& sentence) {
    EXPECT_TRUE(test::pump_until([&] { return window_->text() == " " + sentence; }, 60s))
        << "target window has \"" << window_->text() << "\"";
    const auto rows = wait_for_history_rows(20s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].raw_text, sentence);
    EXPECT_EQ(rows[0].polished_text, sentence);
    EXPECT_EQ(server_->transcripts(), std::vector<std::string>{sentence});
    // Nothing further arrives.
    test::pump_gtk(500ms);
    EXPECT_EQ(window_->text(), " " + sentence);
    EXPECT_EQ(history_rows().size(), 1u);
  }

  // The transcription requests (the pre-warm's HEAD requests aside).
  std::vector<test::ReceivedRequest> uploads() const {
    std::vector<test::ReceivedRequest> posts;
    for (auto& r : server_->requests())
      if (r.method == "POST") posts.push_back(std::move(r));
    return posts;
  }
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
