#include "pipeline/worker_threads.h"

#include <pthread.h>

#include <exception>
#include <utility>

#include "core/log.h"

namespace quor {
namespace {
constexpr std::string_view kTarget = "quor_varnu::pipeline";
}

WorkerThreads::WorkerThreads(std::size_t count, std::string name) : name_(std::move(name)) {
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i < count; ++i) start_thread_locked();
}

WorkerThreads::~WorkerThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Tasks may still hand over further tasks while the threads drain the
  // queue, and a full set grows then; join until no thread is left.
  for (;;) {
    {
      std::lock_guard lock(mu_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
    threads.clear();
  }
}

void WorkerThreads::run(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
    // Every queued task has an idle thread to take it, so none waits behind
    // a running one.
    if (idle_ < queue_.size()) start_thread_locked();
  }
  cv_.notify_one();
}

std::size_t WorkerThreads::thread_count() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

void WorkerThreads::start_thread_locked() {
  ++idle_;  // counted from now, so run() never starts a second one for the same task
  threads_.emplace_back([this] {
    pthread_setname_np(pthread_self(), name_.c_str());
    loop();
  });
}

void WorkerThreads::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to do
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      log::error(kTarget, "pipeline task failed: {}", e.what());
    } catch (...) {
      log::error(kTarget, "pipeline task failed: unknown exception");
    }
    task = nullptr;  // its captures go before the lock is taken again
    lock.lock();
    ++idle_;
  }
}

}  // namespace quor
