#include "runtime/oneshot.h"

#include <gtest/gtest.h>

#include <memory>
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

TEST(OneShot, AWokenWaiterMayDestroyItAtOnce) {
  // The waiter frees the object the moment wait() returns, while the
  // notifying thread may still be inside notify(); the sanitizer runs catch a
  // notify() that touches the object after releasing its lock.
  for (int i = 0; i < 200; ++i) {
    auto n = std::make_unique<OneShot>();
    std::thread t([p = n.get()] { p->notify(); });
    n->wait();
    n.reset();
    t.join();
  }
}

}  // namespace
}  // namespace quor::runtime
