/*
 * Tracks which hotkey text is registered and which one a pause took down, updating both under the
 * lock that also covers the shortcut calls.
 */
#include "commands/hotkey_switch.h"

namespace quor::commands {

Status HotkeySwitch::register_hotkey(std::string_view text) {
  std::lock_guard lock(mu_);
  Status registered = ops_.register_hotkey(text);
  if (registered) {
    active_ = std::string(text);
    paused_.reset();
    // Without an is_valid function, a failure counts as having lost the old hotkey.
    is_paused_ = false;
  } else if (!ops_.is_valid || ops_.is_valid(text)) {
    // The old registration went before the new one was refused.
    active_.reset();
  }
  return registered;
}

Status HotkeySwitch::restore(const std::optional<std::string>& registration) {
  // This returns before locking because register_hotkey takes mu_ itself, and std::mutex cannot be
  // locked twice by one thread.
  if (registration) return register_hotkey(*registration);
  std::lock_guard lock(mu_);
  if (ops_.pause) ops_.pause();
  active_.reset();
  paused_.reset();
  is_paused_ = false;
  return {};
}

void HotkeySwitch::pause() {
  std::lock_guard lock(mu_);
  if (ops_.pause) ops_.pause();
  if (!is_paused_) {
    // A moved-from optional still holds a value, hence the reset below.
    paused_ = std::move(active_);
    is_paused_ = true;
  }
  active_.reset();
}

std::optional<std::string> HotkeySwitch::paused_registration() const {
  std::lock_guard lock(mu_);
  return is_paused_ ? paused_ : std::nullopt;
}

std::optional<std::string> HotkeySwitch::active() const {
  std::lock_guard lock(mu_);
  return active_;
}

std::optional<std::string> HotkeySwitch::in_effect() const {
  std::lock_guard lock(mu_);
  if (active_) return active_;
  return is_paused_ ? paused_ : std::nullopt;
}

}  // namespace quor::commands
