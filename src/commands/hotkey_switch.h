#pragma once
// The global hotkey as the program switches it: every registration (set-up's
// and the commands') goes through one HotkeySwitch, which keeps the text of
// the registration in effect, so that a paused hotkey, or one whose new
// setting could not be saved, comes back exactly as it was (after a start-up
// conflict that is the fallback hotkey, not the stored one that failed).
//
// Thread safety: any thread. Registrations, pauses and the record of what is
// in effect are serialised by one mutex, held across the registration itself
// (a quick call to the desktop's shortcut facility) and nothing longer.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quor::commands {

class HotkeySwitch {
 public:
  // `register_hotkey` follows the hotkey registrar's rules: a text that does
  // not parse fails and leaves the current hotkey working; a text that
  // parses but is refused fails and leaves no hotkey active. `is_valid`
  // tells the two apart (it parses the text). `pause` takes every hotkey
  // down.
  struct Ops {
    std::function<Status(std::string_view text)> register_hotkey;
    std::function<bool(std::string_view text)> is_valid;
    std::function<void()> pause;
  };

  explicit HotkeySwitch(Ops ops) : ops_(std::move(ops)) {}
  HotkeySwitch(const HotkeySwitch&) = delete;
  HotkeySwitch& operator=(const HotkeySwitch&) = delete;

  // Registers `text`; the registrar's error text unchanged on failure. A
  // successful registration ends a pause.
  [[nodiscard]] Status register_hotkey(std::string_view text);

  // Puts back a registration remembered earlier (in_effect()): registers
  // it, or for none takes every hotkey down, and ends a pause.
  [[nodiscard]] Status restore(const std::optional<std::string>& registration);

  // Takes the hotkey down and remembers the registration that was in effect
  // (a second pause keeps what the first remembered).
  void pause();

  // The registration that was in effect when the hotkey was paused; none
  // when it is not paused or nothing was registered then.
  [[nodiscard]] std::optional<std::string> paused_registration() const;
  // The registration active now.
  [[nodiscard]] std::optional<std::string> active() const;
  // The registration the user last had working: the active one, else the one
  // a pause took down.
  [[nodiscard]] std::optional<std::string> in_effect() const;

 private:
  Ops ops_;
  mutable std::mutex mu_;
  std::optional<std::string> active_;
  std::optional<std::string> paused_;
  bool is_paused_ = false;
};

}  // namespace quor::commands
