#pragma once
// Watches a hotkey made of modifier keys alone (Ctrl+Alt, Ctrl+Shift+Win),
// which no global-shortcut facility can grab: a thread follows the keyboard
// and fires a press when exactly the required left-hand modifiers go down
// with nothing else, and a release when they are let go or another key joins
// in. After another key joined in, the combination does not fire again until
// the required modifiers have been released.
//
// The thread reads the key state once when it starts and then sleeps until
// a key goes down or up, so an idle keyboard costs nothing. Where the system
// cannot report key changes, the thread polls the key state every 16 ms
// instead.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/error.h"
#include "pipeline/hotkey.h"
#include "runtime/clock.h"

namespace quor::pipeline {

// The live state of the modifier keys, and whether any other key (mouse
// buttons aside) is down.
struct ModifierKeys {
  bool left_ctrl = false, right_ctrl = false;
  bool left_alt = false, right_alt = false;
  bool left_shift = false, right_shift = false;
  bool left_win = false, right_win = false;
  bool other_key_down = false;
  friend bool operator==(const ModifierKeys&, const ModifierKeys&) = default;
};

// The live key state (X11: XQueryKeymap) and, where the system reports
// them, its changes as they happen (X11: XInput 2 raw key events).
// Thread safety: poll() and next_change() from one thread at a time;
// interrupt() from any thread.
class KeyStateSource {
 public:
  virtual ~KeyStateSource() = default;
  // The state of the keys now.
  [[nodiscard]] virtual ModifierKeys poll() = 0;
  // Whether next_change() follows the keys; a source that cannot is polled.
  [[nodiscard]] virtual bool reports_changes() const { return false; }
  // Blocks until the state changes and returns the new one; nothing once
  // interrupt() has been called or when the source broke down.
  [[nodiscard]] virtual std::optional<ModifierKeys> next_change() { return std::nullopt; }
  // Makes a blocked and every later next_change() return nothing.
  virtual void interrupt() {}
};

using KeyStateSourceFactory = std::function<Result<std::unique_ptr<KeyStateSource>>()>;

// The combination is down: each required modifier's left-hand key is down
// (the right-hand one does not count), and both keys of every modifier not
// required are up.
[[nodiscard]] bool modifier_combo_down(const ModifierCombo& combo, const ModifierKeys& keys);

enum class HotkeyEdge { Pressed, Released };

// The watcher's decisions, one key state at a time.
class ModifierWatcherMachine {
 public:
  [[nodiscard]] std::optional<HotkeyEdge> step(bool combo_down, bool clean);
  [[nodiscard]] bool pressed() const { return pressed_; }

 private:
  bool pressed_ = false;
  bool spoiled_ = false;
};

inline constexpr std::chrono::milliseconds kModifierPollInterval{16};

// Thread safety: start/stop/running from any thread except the watcher's own
// (a callback must not call them). The callbacks run on the watcher thread.
class ModifierWatcher {
 public:
  ModifierWatcher(KeyStateSourceFactory open_source, runtime::Sleeper& sleeper, HotkeyCallbacks callbacks)
      : open_source_(std::move(open_source)), sleeper_(sleeper), callbacks_(std::move(callbacks)) {}
  ~ModifierWatcher() { stop(); }
  ModifierWatcher(const ModifierWatcher&) = delete;
  ModifierWatcher& operator=(const ModifierWatcher&) = delete;

  // Stops a running watcher, then watches `combo` on a new thread
  // ("quor-modifiers"). Fails when the key state cannot be read.
  [[nodiscard]] Status start(const ModifierCombo& combo);
  // Stops the thread and waits for it; no callback runs after this returns.
  void stop();
  [[nodiscard]] bool running() const;

 private:
  void stop_locked();
  KeyStateSourceFactory open_source_;
  runtime::Sleeper& sleeper_;
  HotkeyCallbacks callbacks_;
  mutable std::mutex mu_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;  // of the running thread
  std::shared_ptr<KeyStateSource> source_;        // of the running thread, to interrupt its wait
  std::thread thread_;
};

}  // namespace quor::pipeline
