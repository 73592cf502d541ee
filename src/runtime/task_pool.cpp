#include "runtime/task_pool.h"

#include "core/log.h"

namespace quor::runtime {

namespace {
constexpr const char* kTarget = "quor_varnu::runtime";
}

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
  std::unique_lock lock(lane.mu);
  if (lane.stopping) {
    lock.unlock();
    job.cancel();
    return false;
  }
  lane.queue.push_back(std::move(job));
  // Grow the lane when every thread is busy and the limit allows it.
  if (lane.idle < lane.queue.size() && lane.threads.size() < lane.max_threads) {
    lane.threads.emplace_back([&lane] { worker_loop(lane); });
  }
  lock.unlock();
  lane.cv.notify_one();
  return true;
}

void TaskPool::worker_loop(Lane& lane) {
  std::unique_lock lock(lane.mu);
  for (;;) {
    ++lane.idle;
    lane.cv.wait(lock, [&] { return lane.stopping || !lane.queue.empty(); });
    --lane.idle;
    if (lane.stopping) return;
    Job job = std::move(lane.queue.front());
    lane.queue.pop_front();
    lock.unlock();
    job.run();
    job = {};  // release the task's captures outside the lock
    lock.lock();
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
  }
  lane.cv.notify_all();
  if (!dropped.empty()) log::debug(kTarget, "task pool dropped {} queued tasks at shutdown", dropped.size());
  for (auto& job : dropped) job.cancel();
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
