#include "runtime/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/oneshot.h"

namespace quor::runtime {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, ReturnsValuesAndTurnsExceptionsIntoErrors) {
  TaskPool pool(2);
  auto a = pool.spawn([] { return 41 + 1; });
  auto b = pool.spawn_blocking([] { return std::string("blocking"); });
  auto c = pool.spawn([]() -> int { throw std::runtime_error("boom"); });
  auto d = pool.spawn([] {});
  EXPECT_EQ(a.join().value(), 42);
  EXPECT_EQ(b.join().value(), "blocking");
  auto err = c.join();
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().what(), "task failed: boom");
  EXPECT_TRUE(d.join().has_value());
}

TEST(TaskPool, BlockingTasksDoNotStarveShortOnes) {
  TaskPool pool(1, 8);
  OneShot release;
  std::latch all_blocked(4);
  std::vector<JoinHandle<void>> blockers;
  for (int i = 0; i < 4; ++i)
    blockers.push_back(pool.spawn_blocking([&] {
      all_blocked.count_down();
      release.wait();
      release.notify();  // pass the wake-up on to the next blocker
    }));
  all_blocked.wait();  // four blocking threads run at once
  EXPECT_EQ(pool.spawn([] { return 7; }).join().value(), 7);
  release.notify();
  for (auto& h : blockers) EXPECT_TRUE(h.join().has_value());
}

TEST(TaskPool, ShutdownCancelsQueuedTasksAndFinishesRunningOnes) {
  JoinHandle<int> running, queued;
  std::atomic<bool> finished{false};
  OneShot started;
  OneShot gate;
  std::optional<Result<int>> q;
  std::thread watcher;
  {
    TaskPool pool(1, 1);
    // The only worker stays on this task until the shutdown has dropped the
    // queued one, so the queued task can never run whatever the timing.
    running = pool.spawn([&] {
      started.notify();
      gate.wait();
      finished = true;
      return 1;
    });
    queued = pool.spawn([] { return 2; });
    started.wait();
    watcher = std::thread([&] {
      q = queued.join();  // answered by the shutdown's cancel
      gate.notify();
    });
  }  // the destructor drops the queued task, then waits for the running one
  watcher.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(running.join().value(), 1);
  ASSERT_TRUE(q);
  ASSERT_FALSE(*q);
  EXPECT_EQ(q->error().what(), "task cancelled: the pool is shutting down");
}

TEST(TaskPool, JoinForReportsStillRunning) {
  TaskPool pool(1);
  OneShot gate;
  auto h = pool.spawn([&] {
    gate.wait();
    return 3;
  });
  EXPECT_FALSE(h.join_for(1ms).has_value());
  gate.notify();
  EXPECT_EQ(h.join_for(10s)->value(), 3);
}

TEST(TaskPool, EveryJobRunsWhenThreadsWatchSleepAndWakeUp) {
  // Jobs from several threads at once, in bursts with pauses between them,
  // so the lane's threads are found running, watching for work and asleep.
  // A lost wake-up leaves a job queued with every thread asleep.
  TaskPool pool(1, 3);
  std::atomic<int> ran{0};
  std::vector<std::thread> producers;
  std::vector<std::vector<JoinHandle<void>>> handles(4);
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int burst = 0; burst < 60; ++burst) {
        for (int i = 0; i <= burst % 3; ++i) {
          handles[p].push_back(pool.spawn_blocking([&] { ran.fetch_add(1); }));
        }
        if (burst % 4 == p) std::this_thread::sleep_for(std::chrono::microseconds(200 * (burst % 5)));
      }
    });
  }
  for (auto& t : producers) t.join();
  int joined = 0;
  for (auto& list : handles) {
    for (auto& h : list) {
      auto r = h.join_for(20s);  // generous: a stuck job fails instead of hanging
      ASSERT_TRUE(r.has_value()) << "a job was never run";
      EXPECT_TRUE(r->has_value());
      ++joined;
    }
  }
  EXPECT_EQ(ran.load(), joined);
  // And one more after everything has gone quiet.
  std::this_thread::sleep_for(1ms);
  auto last = pool.spawn_blocking([] { return 5; }).join_for(20s);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->value(), 5);
}

TEST(SerialQueue, RunsJobsInPostingOrderAndDrainsOnDestruction) {
  std::vector<int> seen;  // only the queue's thread writes it
  {
    SerialQueue q;
    for (int i = 0; i < 100; ++i) q.post([&seen, i] { seen.push_back(i); });
  }
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
}  // namespace quor::runtime
