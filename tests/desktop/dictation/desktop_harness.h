#pragma once
// What the end-to-end dictation test puts around the real program: speech
// made by espeak-ng, a virtual microphone fed in real time, a focused text
// window to dictate into, the program as a child process, and XTest keys.
//
// Everything here needs the private desktop of scripts/desktop-env (an X
// display, a window manager, PulseAudio).

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"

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

}  // namespace quor::test
