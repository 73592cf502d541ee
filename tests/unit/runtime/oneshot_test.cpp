#include "runtime/oneshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace quor::runtime {
namespace {

using namespace std::chrono_literals;

TEST(OneShot, WakeUpBeforeWaitIsRememberedOnce) {
  OneShot n;
  n.notify();
  n.notify();  // permits do not pile up
  EXPECT_TRUE(n.wait_for(0ms));
  EXPECT_FALSE(n.wait_for(1ms));
  EXPECT_FALSE(n.try_take());
}

TEST(OneShot, WakesAWaitingThread) {
  OneShot n;
  std::thread t([&] {
    std::this_thread::sleep_for(5ms);
    n.notify();
  });
  n.wait();
  t.join();
  EXPECT_FALSE(n.try_take());  // the wake-up was consumed by the wait
}

}  // namespace
}  // namespace quor::runtime
