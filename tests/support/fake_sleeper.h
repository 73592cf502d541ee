#pragma once
// A Sleeper and Clock that never wait: each sleep is recorded (also on an
// optional shared Timeline) and moves the fake clock forward.

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/clock.h"
#include "support/timeline.h"

namespace quor::test {

class FakeClock final : public runtime::Clock {
 public:
  [[nodiscard]] std::chrono::steady_clock::time_point now() const override {
    std::lock_guard lock(mu_);
    return now_;
  }
  void advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lock(mu_);
    now_ += d;
  }

 private:
  mutable std::mutex mu_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

class FakeSleeper final : public runtime::Sleeper {
 public:
  explicit FakeSleeper(Timeline* timeline = nullptr, FakeClock* clock = nullptr) : timeline_(timeline), clock_(clock) {}

  void sleep_for(std::chrono::milliseconds d) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mu_);
      sleeps_.push_back(d);
      hook = on_sleep_;
    }
    if (timeline_) timeline_->add("sleep " + std::to_string(d.count()));
    if (clock_) clock_->advance(d);
    if (hook) hook();
  }

  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mu_);
    return sleeps_;
  }
  std::chrono::milliseconds total() const {
    std::lock_guard lock(mu_);
    std::chrono::milliseconds t{0};
    for (auto d : sleeps_) t += d;
    return t;
  }
  // Runs after every sleep, on the sleeping thread (to change the world
  // between the steps of a loop).
  void on_sleep(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    on_sleep_ = std::move(hook);
  }

 private:
  Timeline* timeline_;
  FakeClock* clock_;
  mutable std::mutex mu_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void()> on_sleep_;
};

}  // namespace quor::test
