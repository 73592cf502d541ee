#pragma once
// Waits for something another thread does, with a deadline, so that a test
// whose condition never comes fails with a message instead of hanging:
//   ASSERT_TRUE(test::eventually([&] { return uploads > 0; })) << "the upload never began";

#include <chrono>
#include <thread>

namespace quor::test {

// Polls `done` every millisecond; true once it holds, false when `timeout`
// passed first.
template <class Pred>
[[nodiscard]] bool eventually(Pred&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quor::test
