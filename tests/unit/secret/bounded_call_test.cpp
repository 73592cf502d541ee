#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "platform/linux/secret/bounded_call.h"

namespace quor::platform {
namespace {

using namespace std::chrono_literals;

// Stands for a libsecret call blocked on a prompt or on a keyring that does
// not answer: it ends only when cancelled, and notes that it did.
std::function<Result<int>(GCancellable*)> hang_until_cancelled(std::shared_ptr<std::atomic<bool>> ended) {
  return [ended](GCancellable* c) -> Result<int> {
    while (!g_cancellable_is_cancelled(c)) std::this_thread::sleep_for(1ms);
    ended->store(true);
    return fail("cancelled");
  };
}

TEST(BoundedCallTest, AnswersWithinTheTimeOutPassThrough) {
  BoundedCalls calls;
  auto ok = calls.run<int>([](GCancellable*) -> Result<int> { return 7; }, 5s, "job");
  EXPECT_EQ(ok.value(), 7);
  auto err = calls.run<int>([](GCancellable*) -> Result<int> { return fail("denied"); }, 5s, "job");
  EXPECT_EQ(err.error().what(), "denied");
}

TEST(BoundedCallTest, AHangingCallIsCancelledAndItsWorkerJoinedByTheOwner) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    BoundedCalls calls;
    auto r = calls.run<int>(hang_until_cancelled(ended), 20ms, "Secret Service lookup");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().what().find("Secret Service lookup: no answer within 20 ms"), std::string::npos);
  }
  // The destructor joined the worker: it has run to its end.
  EXPECT_TRUE(ended->load());
}

TEST(BoundedCallTest, CancelAllReleasesTheWaitingCallerAndRefusesLaterCalls) {
  BoundedCalls calls;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::latch started(1);
  std::optional<Result<int>> result;
  std::thread caller([&] {
    result = calls.run<int>(
        [ended, &started, hang = hang_until_cancelled(ended)](GCancellable* c) {
          started.count_down();
          return hang(c);
        },
        1h, "Secret Service store");
  });
  started.wait();
  calls.cancel_all();
  caller.join();  // released long before its hour
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error().what(), "Secret Service store: cancelled, the program is shutting down");

  bool ran = false;
  auto later = calls.run<int>(
      [&ran](GCancellable*) -> Result<int> {
        ran = true;
        return 1;
      },
      5s, "Secret Service lookup");
  ASSERT_FALSE(later.has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quor::platform
