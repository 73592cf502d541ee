#pragma once
// Time as a dependency: code that sleeps or measures takes a Sleeper or a
// Clock, so tests can record the pauses and move time by hand.
//
// Thread safety: every implementation here may be used from any thread.

#include <chrono>

namespace quor::runtime {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Blocks the calling thread for `duration`.
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The real thread sleep.
class ThreadSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override;
};

// The real steady clock.
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Shared stateless instances for callers that do not inject their own.
Sleeper& thread_sleeper();
const Clock& steady_clock();

}  // namespace quor::runtime
