#pragma once
// Fakes of the hotkey's platform side: a global-shortcut facility that
// records registrations (and can refuse them), and a key-state source that
// plays a script of key states.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/hotkey.h"
#include "pipeline/modifier_watcher.h"

namespace quor::test {

class FakeGlobalShortcuts final : public pipeline::GlobalShortcuts {
 public:
  explicit FakeGlobalShortcuts(pipeline::HotkeyCallbacks callbacks = {}) : callbacks_(std::move(callbacks)) {}

  Status register_shortcut(const pipeline::Shortcut& shortcut) override {
    std::lock_guard lock(mu_);
    if (refuse_) return fail(*refuse_);
    registered_ = shortcut;
    return {};
  }
  void unregister_all() override {
    std::lock_guard lock(mu_);
    registered_.reset();
    ++unregisters_;
  }

  // The next registrations fail with `error` (nullopt: accept again).
  void refuse(std::optional<std::string> error) {
    std::lock_guard lock(mu_);
    refuse_ = std::move(error);
  }
  std::optional<pipeline::Shortcut> registered() const {
    std::lock_guard lock(mu_);
    return registered_;
  }
  int unregisters() const {
    std::lock_guard lock(mu_);
    return unregisters_;
  }
  // The user presses / releases the registered shortcut (ignored when none).
  void press() {
    if (registered() && callbacks_.on_pressed) callbacks_.on_pressed();
  }
  void release() {
    if (registered() && callbacks_.on_released) callbacks_.on_released();
  }

 private:
  pipeline::HotkeyCallbacks callbacks_;
  mutable std::mutex mu_;
  std::optional<pipeline::Shortcut> registered_;
  std::optional<std::string> refuse_;
  int unregisters_ = 0;
};

// Returns the scripted states one poll at a time, then the last one forever.
class ScriptedKeyState final : public pipeline::KeyStateSource {
 public:
  explicit ScriptedKeyState(std::vector<pipeline::ModifierKeys> script) : script_(script.begin(), script.end()) {}
  pipeline::ModifierKeys poll() override {
    std::lock_guard lock(mu_);
    ++polls_;
    if (script_.size() > 1) {
      auto k = script_.front();
      script_.pop_front();
      return k;
    }
    return script_.empty() ? pipeline::ModifierKeys{} : script_.front();
  }
  int polls() const {
    std::lock_guard lock(mu_);
    return polls_;
  }

 private:
  mutable std::mutex mu_;
  std::deque<pipeline::ModifierKeys> script_;
  int polls_ = 0;
};

}  // namespace quor::test
