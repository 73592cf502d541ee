#include <gtest/gtest.h>

#include <atomic>

#include "platform/linux/secret/bounded_call.h"

namespace quor::platform {
namespace {

using namespace std::chrono_literals;

TEST(BoundedCallTest, AnswersWithinTheTimeOutPassThrough) {
  auto ok = run_bounded<int>([](GCancellable*) -> Result<int> { return 7; }, 5s, "job");
  EXPECT_EQ(ok.value(), 7);
  auto err = run_bounded<int>([](GCancellable*) -> Result<int> { return fail("denied"); }, 5s, "job");
  EXPECT_EQ(err.error().what(), "denied");
}

TEST(BoundedCallTest, AHangingCallIsCancelledAndTheCallerReleased) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  auto r = run_bounded<int>(
      [cancelled](GCancellable* c) -> Result<int> {
        // Stands for a libsecret call blocked on a prompt: it ends only when
        // cancelled.
        while (!g_cancellable_is_cancelled(c)) std::this_thread::sleep_for(1ms);
        cancelled->store(true);
        return fail("cancelled");
      },
      20ms, "Secret Service lookup");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().what().find("Secret Service lookup: no answer within 20 ms"), std::string::npos);
  for (int i = 0; i < 2000 && !cancelled->load(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(cancelled->load());
}

}  // namespace
}  // namespace quor::platform
