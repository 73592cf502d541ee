/*
 * Turns a stream of keyboard states into press and release callbacks on one background thread.
 * Each state is reduced to whether the combination is down and whether another key is down too,
 * and a small state machine decides if that makes an edge. Starting always stops the previous
 * thread first, and stopping joins it, so at most one thread calls the callbacks.
 */
#include "pipeline/modifier_watcher.h"

#include <pthread.h>

#include "core/log.h"

namespace quor::pipeline {

namespace {
constexpr std::string_view kTarget = "quor_varnu::pipeline";
}

bool modifier_combo_down(const ModifierCombo& combo, const ModifierKeys& keys) {
  // With Ctrl+Alt required, left Ctrl and left Alt pass whatever their right-hand twins do, but
  // either Shift key being down makes the whole test false.
  auto one = [](bool required, bool left, bool right) { return required ? left : (!left && !right); };
  return one(combo.ctrl, keys.left_ctrl, keys.right_ctrl) && one(combo.alt, keys.left_alt, keys.right_alt) &&
         one(combo.shift, keys.left_shift, keys.right_shift) && one(combo.win, keys.left_win, keys.right_win);
}

// Combination down gives Pressed; another key joining gives Released; letting only that key go
// gives nothing; letting the modifiers go and pressing them again gives Pressed.
std::optional<HotkeyEdge> ModifierWatcherMachine::step(bool combo_down, bool clean) {
  if (!combo_down) {
    spoiled_ = false;
    // Reads and clears in one step, so a press is followed by one release at most.
    if (std::exchange(pressed_, false)) return HotkeyEdge::Released;
    return std::nullopt;
  }
  if (!clean) {
    // Set even when nothing was pressed: if the other key was down before the modifiers, letting
    // it go does not fire the hotkey.
    spoiled_ = true;
    if (std::exchange(pressed_, false)) return HotkeyEdge::Released;
    return std::nullopt;
  }
  if (!pressed_ && !spoiled_) {
    pressed_ = true;
    return HotkeyEdge::Pressed;
  }
  return std::nullopt;
}

Status ModifierWatcher::start(const ModifierCombo& combo) {
  std::lock_guard lock(mu_);
  // Needed before thread_ is assigned below: assigning over a joinable std::thread ends the
  // program.
  stop_locked();
  auto opened = open_source_();
  if (!opened) return fail(opened.error());
  std::shared_ptr<KeyStateSource> source = std::move(*opened);
  // Each thread gets its own flag, shared with stop_locked.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  stop_flag_ = flag;
  source_ = source;
  thread_ = std::thread([this, flag, combo, source] {
    pthread_setname_np(pthread_self(), "quor-modifiers");
    ModifierWatcherMachine machine;
    auto see = [&](const ModifierKeys& keys) {
      auto edge = machine.step(modifier_combo_down(combo, keys), !keys.other_key_down);
      if (edge == HotkeyEdge::Pressed && callbacks_.on_pressed) callbacks_.on_pressed();
      if (edge == HotkeyEdge::Released && callbacks_.on_released) callbacks_.on_released();
    };
    if (source->reports_changes()) {
      // The state once, as listening starts; then each change as it comes.
      see(source->poll());
      while (!flag->load()) {
        auto keys = source->next_change();
        // Checked again after the wait, so that no event follows stop().
        if (!keys || flag->load()) break;
        see(*keys);
      }
      if (!flag->load()) log::warn(kTarget, "the modifier-only hotkey stopped working: key events ended");
      return;
    }
    while (!flag->load()) {
      sleeper_.sleep_for(kModifierPollInterval);
      // Looked at again after the sleep, so that no callback starts from a poll made after stop
      // was asked for.
      if (flag->load()) break;
      see(source->poll());
    }
  });
  return {};
}

void ModifierWatcher::stop() {
  std::lock_guard lock(mu_);
  stop_locked();
}

bool ModifierWatcher::running() const {
  std::lock_guard lock(mu_);
  return thread_.joinable();
}

void ModifierWatcher::stop_locked() {
  // The flag goes up before the wait is interrupted, so the woken thread sees an intended stop and
  // leaves without the warning.
  if (stop_flag_) stop_flag_->store(true);
  if (source_) source_->interrupt();
  stop_flag_.reset();
  // Joined with mu_ held, which works because the thread itself never takes mu_. The source is let
  // go only afterwards.
  if (thread_.joinable()) thread_.join();
  source_.reset();
}

}  // namespace quor::pipeline
