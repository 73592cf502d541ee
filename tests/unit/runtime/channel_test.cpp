/*
 * Exercises a channel whose sender can be copied and whose receiver drains queued values in order.
 * The closing tests rest on the set of live senders: the receiver sees the end only after the last
 * sender has closed or been destroyed and the queue is empty. In the other direction, a dropped
 * receiver makes every later send fail.
 */
#include "runtime/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quor::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenClosesWithLastSender) {
  auto [tx, rx] = channel<int>();
  auto tx2 = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx2.send(2));
  tx.close();
  EXPECT_TRUE(tx2.send(3));  // one sender left: still open
  { auto gone = std::move(tx2); }
  // Queued values outlive the senders.
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 3);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Closed);
}

TEST(Channel, TimeoutIsToldApartFromClosed) {
  auto [tx, rx] = channel<std::string>();
  EXPECT_EQ(rx.try_recv().error(), RecvError::Timeout);
  EXPECT_EQ(rx.recv_for(1ms).error(), RecvError::Timeout);
  tx.send("x");
  EXPECT_EQ(rx.recv_for(1ms).value(), "x");
  tx.close();
  EXPECT_EQ(rx.recv_for(1h).error(), RecvError::Closed);  // returns at once
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
  auto [tx, rx] = channel<int>();
  EXPECT_FALSE(tx.is_closed());
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(1));
  // A default-constructed sender belongs to no channel, so its send reports failure.
  Sender<int> detached;
  EXPECT_FALSE(detached.send(1));
}

TEST(Channel, BlockedReceiverWakesWhenLastSenderCloses) {
  auto [tx, rx] = channel<int>();
  std::thread t([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(5ms);
    tx.close();
  });
  EXPECT_EQ(rx.recv(), std::nullopt);
  t.join();
}

TEST(Channel, ManyProducersLoseNothing) {
  auto [tx, rx] = channel<int>();
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([tx, t]() mutable {
      for (int i = 0; i < kEach; ++i) tx.send(t * kEach + i);
    });
  // Each thread sends through its own copy, so this original must close too, or the loop below
  // would wait forever after the last value.
  tx.close();
  std::vector<int> last(kThreads, -1);
  int count = 0;
  while (auto v = rx.recv()) {
    // The value encodes its producer: 7003 / 5000 gives producer 1, item 2003.
    int producer = *v / kEach;
    EXPECT_GT(*v, last[producer]);  // each producer's values stay in order
    last[producer] = *v;
    ++count;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, kThreads * kEach);
}

}  // namespace
}  // namespace quor::runtime
