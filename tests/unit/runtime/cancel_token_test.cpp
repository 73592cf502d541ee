/*
 * Checks that copies of a token share one cancelled state, that a callback fires once on cancel or
 * at once when registered late, and that a cancel on one thread can wake a waiter on another.
 */
#include "runtime/cancel_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quor {
namespace {

TEST(CancelToken, CopiesShareOneFlagAndCallbacksRunOnce) {
  CancelToken token;
  const CancelToken copy = token;
  int calls = 0;
  auto reg = token.on_cancel([&] { ++calls; });
  int dropped_calls = 0;
  {
    // The registration handle dies with this block, which must unregister the callback before the
    // cancel below.
    auto gone = token.on_cancel([&] { ++dropped_calls; });
  }

  EXPECT_FALSE(copy.is_cancelled());
  copy.cancel();
  copy.cancel();
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dropped_calls, 0);

  // Registering on a cancelled token runs the callback at once.
  int late = 0;
  auto late_reg = token.on_cancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(CancelToken, CancelFromAnotherThreadWakesAWaiter) {
  CancelToken token;
  std::atomic<bool> woke{false};
  auto reg = token.on_cancel([&] {
    woke = true;
    woke.notify_all();
  });
  std::thread t([&] { token.cancel(); });
  woke.wait(false);
  t.join();
  EXPECT_TRUE(token.is_cancelled());
}

}  // namespace
}  // namespace quor
