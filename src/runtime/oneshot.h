#pragma once
// A one-shot notification that remembers a wake-up nobody waited for.
//
// notify() wakes one waiter; when nobody waits, it leaves a single permit that
// the next wait consumes at once. Several notify() calls before a wait leave
// one permit, not several.
//
// Thread safety: any thread. The waiter that a notify() wakes may destroy the
// object once its wait returns.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quor::runtime {

class OneShot {
 public:
  // Signals with the lock held: a waiter may destroy the object as soon as
  // wait() returns, and wait() cannot return before the lock is released,
  // so the signal never touches a destroyed condition variable.
  void notify() {
    std::lock_guard lock(mu_);
    permit_ = true;
    cv_.notify_one();
  }

  // Waits for a notification and consumes it.
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return permit_; });
    permit_ = false;
  }

  // Waits at most `timeout`; true when a notification was consumed.
  template <class Rep, class Period>
  [[nodiscard]] bool wait_for(std::chrono::duration<Rep, Period> timeout) {
    return wait_until(std::chrono::steady_clock::now() + timeout);
  }
  [[nodiscard]] bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, deadline, [&] { return permit_; })) return false;
    permit_ = false;
    return true;
  }

  // Consumes a stored notification without waiting; false when there is none.
  [[nodiscard]] bool try_take() {
    std::lock_guard lock(mu_);
    bool had = permit_;
    permit_ = false;
    return had;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool permit_ = false;
};

}  // namespace quor::runtime
