#pragma once
// A UiThread whose queue the test drains by hand: run_all() plays the main
// loop. is_current() is true on the thread that created it.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/ui_thread.h"

namespace quor::test {

class FakeUiThread final : public runtime::UiThread {
 public:
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  bool is_current() const override { return std::this_thread::get_id() == owner_; }

  // Runs queued calls, including those they queue, until none is left.
  // Returns how many ran.
  int run_all() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu_);
        if (queue_.empty()) return n;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
      ++n;
    }
  }
  size_t pending() const {
    std::lock_guard lock(mu_);
    return queue_.size();
  }

 private:
  mutable std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace quor::test
