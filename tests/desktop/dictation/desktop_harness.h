#pragma once
// What the end-to-end tests put around the real program: speech made by
// espeak-ng, a virtual microphone fed in real time, a local transcription
// server, a focused text window to dictate into, the program as a child
// process on a private data folder, and XTest keys. ProgramTest puts these
// together as the fixture of every such test.
//
// Everything here needs the private desktop of scripts/desktop-env (an X
// display, a window manager, PulseAudio, an unlocked keyring).

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "speech_recognizer.h"
#include "storage/history_store.h"
#include "support/temp_dir.h"
#include "transcription_server.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _XDisplay Display;

namespace quor::test {

// Runs a shell command; its standard output with trailing blanks removed.
std::string run_command(const std::string& command, int* exit_status = nullptr);

// espeak-ng's reading of `sentence` as signed 16-bit samples at `rate` with
// `channels` interleaved channels (converted by sox).
[[nodiscard]] Result<std::vector<std::int16_t>> speak(const std::string& sentence, unsigned rate, unsigned channels,
                                                      const std::filesystem::path& work_dir);

// A 48 kHz stereo pipe source of the PulseAudio server, made the default
// source and fed like a microphone: every 20 ms the next 20 ms of queued
// speech, or 20 ms of silence when nothing is queued (an unfed pipe source
// gives no data at all). Dropping it stops the feeding and unloads the source.
//
// Thread safety: any thread.
class MicFeeder {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr unsigned kChannels = 2;

  [[nodiscard]] static Result<std::unique_ptr<MicFeeder>> start(const std::filesystem::path& dir);
  ~MicFeeder();
  MicFeeder(const MicFeeder&) = delete;
  MicFeeder& operator=(const MicFeeder&) = delete;

  // Queues interleaved 48 kHz stereo samples behind what is already queued.
  void play(const std::vector<std::int16_t>& samples);
  // Waits until everything queued has gone into the source; false when
  // `limit` passed first.
  bool wait_until_played(std::chrono::milliseconds limit);

 private:
  MicFeeder(std::string module, int fd);
  void loop();

  std::string module_;
  int fd_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::int16_t> queued_;
  bool stop_ = false;
  std::thread thread_;
};

// Runs the GTK main loop's pending work for `duration`.
void pump_gtk(std::chrono::milliseconds duration);
// Pumps GTK until `done` holds; false when `limit` passed first.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A top-level GTK window with one text entry, presented and focused: the
// application the user dictates into. Main thread only.
class TargetWindow {
 public:
  TargetWindow();
  ~TargetWindow();
  TargetWindow(const TargetWindow&) = delete;
  TargetWindow& operator=(const TargetWindow&) = delete;
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool focused() const;
  // Gives the window the focus again (after another program's window took it).
  void refocus();

 private:
  GtkWidget* window_;
  GtkWidget* entry_;
};

// The program as a child process with the given environment changes, its
// standard output and error going to `output_file`. Dropping it ends the
// process (SIGTERM, SIGKILL after a while) and reaps it.
class ProgramProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  [[nodiscard]] static Result<std::unique_ptr<ProgramProcess>> launch(const std::string& binary,
                                                                      const Environment& changes,
                                                                      std::filesystem::path output_file);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  [[nodiscard]] int pid() const { return pid_; }
  // Everything the program printed so far.
  [[nodiscard]] std::string output() const;
  // Whether the program is still running.
  [[nodiscard]] bool running();
  // Ends the program; its exit status as waitpid reports it.
  int stop();

 private:
  ProgramProcess(int pid, std::filesystem::path output_file) : pid_(pid), output_file_(std::move(output_file)) {}
  int pid_;
  int status_ = 0;
  std::filesystem::path output_file_;
};

// Presses and releases keys through XTest, as a person at the keyboard would.
class XTestKeys {
 public:
  XTestKeys();
  ~XTestKeys();
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;
  void press(unsigned long keysym);
  void release(unsigned long keysym);

 private:
  Display* display_;
};

// A passive grab of a key combination on the root window, held by a display
// connection of its own (another program holding the hotkey).
class HeldKeyGrab {
 public:
  HeldKeyGrab(unsigned long keysym, unsigned modifiers);
  ~HeldKeyGrab();
  HeldKeyGrab(const HeldKeyGrab&) = delete;
  HeldKeyGrab& operator=(const HeldKeyGrab&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  Display* display_;
  bool held_ = false;
};

// A top-level X window's place and size as xwininfo reports them.
struct WindowGeometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool viewable = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};
std::ostream& operator<<(std::ostream& out, const WindowGeometry& g);
[[nodiscard]] WindowGeometry window_geometry(const std::string& id);
// The brightness (0 to 255, the mean of red, green and blue) of `width`
// pixels of window `id` from (x, y) rightwards, as the X server has them;
// empty when they cannot be read.
[[nodiscard]] std::vector<int> window_row_brightness(const std::string& id, int x, int y, int width);

// The sentences the local transcription server can recognise.
extern const std::vector<std::string> kTestSentences;

// The fixture of the tests that run the real program: per test, a private
// folder, a virtual microphone that is the default source, and the local
// transcription server (which takes kApiKey); the program itself when the
// test launches it. Each test starts with no service key in the keyring and
// leaves none behind. The program's own output is printed when a test fails.
//
// Main thread only (the GTK main loop of the test process).
class ProgramTest : public ::testing::Test {
 public:
  static inline const std::string kApiKey = "gsk_local_test_key";
  // The program's main window and capsule, by title.
  static inline const std::string kMainTitle = "Quor Dive";
  static inline const std::string kCapsuleTitle = "Quor Dive Capsule";

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static bool has_desktop();
  static std::shared_ptr<SpeechRecognizer>& recognizer();

  void SetUp() override;
  void TearDown() override;

  // The speech key, where the user's settings page would have put it.
  static void store_speech_key();

  [[nodiscard]] std::filesystem::path home() const { return dir_ / "home"; }
  // The program's data folder (settings.json, the database, the logs).
  [[nodiscard]] std::filesystem::path data_dir() const;

  // Writes "settings.json" with `zod_config`, and "onboarding_completed"
  // when it is given.
  void write_settings(const nlohmann::json& zod_config, std::optional<bool> onboarding_completed) const;
  // Starts the program with the private folders; returns once it has set
  // itself up (hotkey registered, tray built). Only 127.0.0.1 is reachable
  // for it: every other address goes to a closed local port.
  void launch_program();
  // Starts the program as launch_program() does, without waiting for it.
  void start_process();
  // The settings of a capsule dictation: typed into the focused window, no
  // polishing, the capsule always shown, the main window in the tray.
  [[nodiscard]] static nlohmann::json capsule_settings(int max_recording_seconds);
  // store_speech_key(), write_settings(), launch_program().
  void start_program(const nlohmann::json& zod_config, std::optional<bool> onboarding_completed = std::nullopt);

  // Waits until the program has printed `text` `occurrences` times; false
  // when `limit` passed first or the program ended.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit, std::size_t occurrences = 1);

  // The newest rows of the program's history table.
  [[nodiscard]] std::vector<HistoryEntry> history_rows() const;
  // history_rows() once there is one, or empty after `limit`.
  std::vector<HistoryEntry> wait_for_history_rows(std::chrono::milliseconds limit);

  // Opens the focused text window to dictate into (window_).
  void open_target_window();

  // `sentence` as espeak-ng says it, in the microphone's format.
  [[nodiscard]] Result<std::vector<std::int16_t>> speech_of(const std::string& sentence);
  // Plays `speech` into the microphone, waits until it has gone in, and
  // lets a little trailing silence follow.
  void say(const std::vector<std::int16_t>& speech);

  // The capsule window of the running program (its X id), "" when it does
  // not appear in time.
  std::string capsule_window();
  // Waits until the window `id` has `want`; the last geometry seen.
  WindowGeometry wait_for_geometry(const std::string& id, const WindowGeometry& want,
                                   std::chrono::milliseconds limit = std::chrono::seconds(15));
  // Clicks the idle capsule while the microphone speaks `sentence`, clicks
  // again, and checks that `typed` lands in the focused target window with
  // exactly one history row, and that the capsule window's size and place
  // follow the states (idle, recording, idle again).
  void dictate_through_capsule(const std::string& sentence, const std::string& typed);

  TempDir dir_;
  std::unique_ptr<MicFeeder> feeder_;
  std::unique_ptr<TranscriptionServer> server_;
  std::unique_ptr<TargetWindow> window_;
  std::unique_ptr<ProgramProcess> program_;
};

}  // namespace quor::test
