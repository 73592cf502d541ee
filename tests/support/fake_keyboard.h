#pragma once
// A keyboard synthesiser that records what it is asked to do on a Timeline:
// "press Control", "click v", "release Shift", "text hello", and at its
// destruction "drop" followed by a "release X" for every key still held.
// Failures can be scripted per operation.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "output/keyboard.h"
#include "support/timeline.h"

namespace quor::test {

class FakeKeyboard final : public output::KeyboardFactory {
 public:
  explicit FakeKeyboard(Timeline& timeline) : timeline_(timeline) {}

  // The entry ("press Control", "click v", "text abc") that fails, with the
  // error text; the failing call is recorded with a " FAILED" suffix.
  void fail_on(std::string entry, std::string error) {
    std::lock_guard lock(mu_);
    fail_entry_ = std::move(entry);
    fail_error_ = std::move(error);
  }
  void fail_create(std::string error) {
    std::lock_guard lock(mu_);
    create_error_ = std::move(error);
  }
  // Every text typed, concatenated (what the focused application received).
  std::string typed() const {
    std::lock_guard lock(mu_);
    return typed_;
  }
  int created() const {
    std::lock_guard lock(mu_);
    return created_;
  }
  // Runs after every successful operation with its entry ("click c"), on the
  // calling thread: lets a test play the focused application.
  void on_entry(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mu_);
    hook_ = std::move(hook);
  }

  Result<std::unique_ptr<output::KeyboardSynth>> create() override {
    std::lock_guard lock(mu_);
    if (create_error_) return fail(*create_error_);
    ++created_;
    return std::unique_ptr<output::KeyboardSynth>(new Synth(*this));
  }

 private:
  class Synth final : public output::KeyboardSynth {
   public:
    explicit Synth(FakeKeyboard& owner) : owner_(owner) {}
    ~Synth() override {
      owner_.timeline_.add("drop");
      for (auto& k : held_) owner_.timeline_.add("release " + k);
    }
    Status key(output::Key key, output::Direction direction) override {
      std::string name = output::key_name(key);
      auto r = owner_.record(std::string(output::direction_name(direction)) + " " + name);
      if (!r) return r;
      if (direction == output::Direction::Press) held_.insert(name);
      if (direction == output::Direction::Release) held_.erase(name);
      return r;
    }
    Status text(std::string_view text) override {
      auto r = owner_.record("text " + std::string(text));
      if (r) {
        std::lock_guard lock(owner_.mu_);
        owner_.typed_ += text;
      }
      return r;
    }

   private:
    FakeKeyboard& owner_;
    std::set<std::string> held_;
  };

  Status record(const std::string& entry) {
    std::optional<std::string> error;
    {
      std::lock_guard lock(mu_);
      if (fail_entry_ && *fail_entry_ == entry) error = fail_error_;
    }
    if (error) {
      timeline_.add(entry + " FAILED");
      return fail(*error);
    }
    timeline_.add(entry);
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mu_);
      hook = hook_;
    }
    if (hook) hook(entry);
    return {};
  }

  Timeline& timeline_;
  mutable std::mutex mu_;
  std::optional<std::string> fail_entry_;
  std::string fail_error_;
  std::optional<std::string> create_error_;
  std::string typed_;
  int created_ = 0;
  std::function<void(const std::string&)> hook_;
};

}  // namespace quor::test
