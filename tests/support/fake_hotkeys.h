#pragma once
// Fakes of the hotkey's platform side: a global-shortcut facility that
// records registrations (and can refuse them), and key-state sources that
// play a script of key states (polled, or reported as they change).

#include <chrono>
#include <condition_variable>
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

// Reports key changes: poll() gives the state when listening starts, then
// next_change() the scripted states one by one and waits for more (push())
// or for interrupt().
class ScriptedKeyEvents final : public pipeline::KeyStateSource {
 public:
  ScriptedKeyEvents(pipeline::ModifierKeys initial, std::vector<pipeline::ModifierKeys> changes)
      : initial_(initial), changes_(changes.begin(), changes.end()) {}

  pipeline::ModifierKeys poll() override {
    std::lock_guard lock(mu_);
    ++polls_;
    return initial_;
  }
  bool reports_changes() const override { return true; }
  std::optional<pipeline::ModifierKeys> next_change() override {
    std::unique_lock lock(mu_);
    ++waits_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return interrupted_ || !changes_.empty(); });
    if (interrupted_) return std::nullopt;
    auto k = changes_.front();
    changes_.pop_front();
    ++delivered_;
    return k;
  }
  void interrupt() override {
    std::lock_guard lock(mu_);
    interrupted_ = true;
    cv_.notify_all();
  }

  void push(pipeline::ModifierKeys keys) {
    std::lock_guard lock(mu_);
    changes_.push_back(keys);
    cv_.notify_all();
  }
  // Waits until every scripted change was taken and the watcher waits for
  // the next one; false after `limit`.
  bool wait_drained(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return changes_.empty() && waits_ == delivered_ + 1; });
  }
  int polls() const {
    std::lock_guard lock(mu_);
    return polls_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  pipeline::ModifierKeys initial_;
  std::deque<pipeline::ModifierKeys> changes_;
  bool interrupted_ = false;
  int polls_ = 0;
  int waits_ = 0;      // calls of next_change()
  int delivered_ = 0;  // changes it returned
};

}  // namespace quor::test
