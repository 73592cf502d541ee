#pragma once
// A small task pool: spawn() runs short tasks on a fixed set of worker
// threads; spawn_blocking() runs tasks that sleep or wait on I/O on a separate
// set of threads that grows on demand up to a limit, so they never hold up the
// short ones. Both return a JoinHandle whose join() gives the task's value, or
// an error when the task threw or was dropped by a shutting-down pool.
//
// The destructor stops taking tasks, lets running ones finish, drops the
// queued ones (their handles report "task cancelled") and joins every thread.
// It must not run on one of the pool's own threads.
//
// Thread safety: spawn, spawn_blocking and the handles: any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"

namespace quor::runtime {

namespace detail {
template <class R>
struct TaskState {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<R>> result;

  void set(Result<R> r) {
    {
      std::lock_guard lock(mu);
      if (result) return;
      result.emplace(std::move(r));
    }
    cv.notify_all();
  }
};

// Runs `f`, turning an escaping exception into an Error.
template <class R, class F>
Result<R> run_catching(F& f) {
  try {
    if constexpr (std::is_void_v<R>) {
      f();
      return {};
    } else {
      return f();
    }
  } catch (const std::exception& e) {
    return fail(std::string("task failed: ") + e.what());
  } catch (...) {
    return fail("task failed: unknown exception");
  }
}
}  // namespace detail

template <class R>
class JoinHandle {
 public:
  JoinHandle() = default;

  // Waits for the task and returns its value (moved out: join once).
  [[nodiscard]] Result<R> join() {
    if (!state_) return fail("task handle is empty");
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return state_->result.has_value(); });
    return std::move(*state_->result);
  }

  // Waits at most `timeout`; nullopt when the task is still running.
  template <class Rep, class Period>
  [[nodiscard]] std::optional<Result<R>> join_for(std::chrono::duration<Rep, Period> timeout) {
    if (!state_) return Result<R>(fail("task handle is empty"));
    std::unique_lock lock(state_->mu);
    if (!state_->cv.wait_for(lock, timeout, [&] { return state_->result.has_value(); })) return std::nullopt;
    return std::move(*state_->result);
  }

  [[nodiscard]] bool is_finished() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mu);
    return state_->result.has_value();
  }

 private:
  friend class TaskPool;
  explicit JoinHandle(std::shared_ptr<detail::TaskState<R>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TaskState<R>> state_;
};

class TaskPool {
 public:
  // `workers` threads for spawn() (at least one); up to `max_blocking`
  // threads for spawn_blocking(), created when needed and kept afterwards.
  explicit TaskPool(std::size_t workers, std::size_t max_blocking = 64);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  template <class F>
  auto spawn(F&& f) -> JoinHandle<std::invoke_result_t<std::decay_t<F>&>> {
    return submit(short_, std::forward<F>(f));
  }
  template <class F>
  auto spawn_blocking(F&& f) -> JoinHandle<std::invoke_result_t<std::decay_t<F>&>> {
    return submit(blocking_, std::forward<F>(f));
  }

 private:
  // A queued task: run() executes it, cancel() reports it dropped. One
  // allocation holds the task and its state's handle.
  struct JobBase {
    virtual ~JobBase() = default;
    virtual void run() = 0;
    virtual void cancel() = 0;
  };
  template <class R, class F>
  struct TaskJob final : JobBase {
    TaskJob(std::shared_ptr<detail::TaskState<R>> s, F&& f) : state(std::move(s)), fn(std::forward<F>(f)) {}
    void run() override { state->set(detail::run_catching<R>(fn)); }
    void cancel() override { state->set(fail("task cancelled: the pool is shutting down")); }
    std::shared_ptr<detail::TaskState<R>> state;
    std::decay_t<F> fn;
  };
  using Job = std::unique_ptr<JobBase>;
  // The queue and the counts are guarded by `mu`. A thread without work
  // first watches `wakes` for a moment (jobs come in bursts, and a sleep and
  // wake-up pair costs several system calls and two context switches), then
  // sleeps on it as a futex word. A thread reads `wakes` under `mu` before
  // it watches or sleeps; enqueue and stop bump it after their own turn
  // under `mu`, so a job queued after that read always finds the word
  // changed. Only sleepers need the wake-up call. (A condition variable re-takes its mutex as
  // contended on every wake-up, which cost one more system call each time.)
  struct Lane {
    std::mutex mu;
    std::deque<Job> queue;
    std::vector<std::thread> threads;
    std::size_t idle = 0;      // threads without work: watching or asleep
    std::size_t sleeping = 0;  // of those, the ones asleep or about to be
    std::size_t max_threads = 1;
    bool stopping = false;
    std::atomic<std::uint32_t> wakes{0};
  };

  template <class F>
  auto submit(Lane& lane, F&& f) -> JoinHandle<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    // A refused job is cancelled by enqueue.
    (void)enqueue(lane, std::make_unique<TaskJob<R, F>>(state, std::forward<F>(f)));
    return JoinHandle<R>(state);
  }

  bool enqueue(Lane& lane, Job job);
  static void worker_loop(Lane& lane);
  static void stop_lane(Lane& lane);

  Lane short_;
  Lane blocking_;
};

// Runs posted jobs one after another, in the order they were posted, on one
// thread of its own. The destructor runs the jobs already posted, then joins.
//
// Thread safety: post() from any thread, also from inside a job.
class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // False when the queue is shutting down (the job is dropped).
  bool post(std::function<void()> job);

 private:
  void loop();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quor::runtime
