#include "runtime/task_pool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "core/log.h"

namespace quor::runtime {

namespace {
constexpr const char* kTarget = "quor_varnu::runtime";

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* futex_word(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}

// Sleeps while `word` holds `seen`; returns at once when it does not, and may
// return early (a signal); the caller re-checks its condition.
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  (void)::syscall(SYS_futex, futex_word(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word, int count) {
  (void)::syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// How long a thread without work watches for the next job before it sleeps:
// longer than a waiting thread takes to wake up and send its next request,
// short enough that an idle pool costs nothing measurable.
constexpr auto kWatch = std::chrono::microseconds(50);

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Takes the lane's lock, trying a little while before sleeping on it: it is
// only ever held for a few instructions, and the thread that queues a job
// and the thread that has just run one often meet there.
void lock_lane(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < 128; ++i) {
    if (lock.try_lock()) return;
    cpu_relax();
  }
  lock.lock();
}

// True when `word` moved off `seen` within kWatch.
bool watch(const std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (word.load(std::memory_order_acquire) != seen) return true;
      cpu_relax();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}
}  // namespace

TaskPool::TaskPool(std::size_t workers, std::size_t max_blocking) {
  short_.max_threads = workers == 0 ? 1 : workers;
  blocking_.max_threads = max_blocking == 0 ? 1 : max_blocking;
  std::lock_guard lock(short_.mu);
  for (std::size_t i = 0; i < short_.max_threads; ++i) {
    short_.threads.emplace_back([this] { worker_loop(short_); });
  }
}

TaskPool::~TaskPool() {
  stop_lane(short_);
  stop_lane(blocking_);
}

bool TaskPool::enqueue(Lane& lane, Job job) {
  std::unique_lock lock(lane.mu, std::defer_lock);
  lock_lane(lock);
  if (lane.stopping) {
    lock.unlock();
    job->cancel();
    return false;
  }
  lane.queue.push_back(std::move(job));
  // Grow the lane when every thread is busy and the limit allows it.
  if (lane.idle < lane.queue.size() && lane.threads.size() < lane.max_threads) {
    lane.threads.emplace_back([&lane] { worker_loop(lane); });
  }
  // A busy thread looks at the queue before it sleeps, and a watcher takes
  // a job without help: a sleeper is woken (a system call) only for the jobs
  // that the watchers cannot take.
  const std::size_t watchers = lane.idle - lane.sleeping;
  const bool wake = lane.sleeping > 0 && lane.queue.size() > watchers;
  lock.unlock();
  // Bumped after the unlock, so a watcher that sees it finds the lock free;
  // still after any idle thread's read of the word, which it made under the
  // lock.
  lane.wakes.fetch_add(1);
  if (wake) futex_wake(lane.wakes, 1);
  return true;
}

void TaskPool::worker_loop(Lane& lane) {
  std::unique_lock lock(lane.mu, std::defer_lock);
  lock_lane(lock);
  for (;;) {
    if (lane.stopping) return;
    if (lane.queue.empty()) {
      ++lane.idle;
      std::uint32_t seen = lane.wakes.load();
      // One watcher per lane is enough to take the next job.
      bool moved = false;
      if (lane.idle - lane.sleeping == 1) {
        lock.unlock();
        moved = watch(lane.wakes, seen);
        lock_lane(lock);
      }
      if (!moved && lane.queue.empty() && !lane.stopping) {
        seen = lane.wakes.load();
        ++lane.sleeping;
        lock.unlock();
        futex_wait(lane.wakes, seen);
        lock_lane(lock);
        --lane.sleeping;
      }
      --lane.idle;
      continue;
    }
    Job job = std::move(lane.queue.front());
    lane.queue.pop_front();
    lock.unlock();
    job->run();
    job.reset();  // release the task's captures outside the lock
    lock_lane(lock);
  }
}

void TaskPool::stop_lane(Lane& lane) {
  std::deque<Job> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(lane.mu);
    lane.stopping = true;
    dropped.swap(lane.queue);
    threads.swap(lane.threads);
    lane.wakes.fetch_add(1);
  }
  futex_wake(lane.wakes, INT_MAX);
  if (!dropped.empty()) log::debug(kTarget, "task pool dropped {} queued tasks at shutdown", dropped.size());
  for (auto& job : dropped) job->cancel();
  for (auto& t : threads) t.join();
}

SerialQueue::SerialQueue() : thread_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

bool SerialQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
  return true;
}

void SerialQueue::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping and drained
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      log::error(kTarget, "serial job failed: {}", e.what());
    } catch (...) {
      log::error(kTarget, "serial job failed: unknown exception");
    }
    job = nullptr;
    lock.lock();
  }
}

}  // namespace quor::runtime
