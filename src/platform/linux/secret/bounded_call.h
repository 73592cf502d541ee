#pragma once
// BoundedCalls: runs blocking GLib calls (libsecret's) on worker threads with
// a time-out and a GCancellable, and owns those workers.
//
// A call that has not answered within its time-out is cancelled and its
// caller released at once with an error; the worker finishes whenever the
// blocked call returns. Every worker stays owned: finished ones are joined
// when the next call starts, and the destructor cancels what still runs and
// joins the rest, so no worker outlives its owner. cancel_all() releases
// every caller waiting now and fails every later call, so that a shutdown
// never waits for a keyring that does not answer.
//
// Thread safety: run() and cancel_all() from any thread; the destructor
// once no run() is in progress.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "core/error.h"

namespace quor::platform {

class BoundedCalls {
 public:
  BoundedCalls() = default;
  ~BoundedCalls() {
    cancel_all();
    std::list<Worker> all;
    {
      std::lock_guard lock(mu_);
      all.swap(workers_);
    }
    for (auto& w : all) w.thread.join();
  }
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  // Runs `call` on a worker and waits at most `timeout` for its result.
  // `what` names the call in the error texts.
  template <class T>
  [[nodiscard]] Result<T> run(std::function<Result<T>(GCancellable*)> call, std::chrono::milliseconds timeout,
                              std::string_view what) {
    auto state = std::make_shared<Call<T>>();
    std::list<Worker> finished;
    // Joined on every way out, the early returns included (a joinable thread
    // destroyed with the list would end the program); their calls have
    // returned, so the joins are quick.
    struct JoinFinished {
      std::list<Worker>& workers;
      ~JoinFinished() {
        for (auto& w : workers)
          if (w.thread.joinable()) w.thread.join();
      }
    } join_finished{finished};
    {
      std::lock_guard lock(mu_);
      take_finished(finished);
      if (closed_) return fail(fmt::format("{}: cancelled, the program is shutting down", what));
      try {
        workers_.push_back(Worker{std::thread([state, call = std::move(call)] {
                                    Result<T> r = call(state->cancellable.get());
                                    std::lock_guard done(state->mu);
                                    state->result = std::move(r);
                                    state->finished = true;
                                    state->cv.notify_all();
                                  }),
                                  state});
      } catch (const std::exception& e) {
        return fail(fmt::format("{}: cannot start a worker thread: {}", what, e.what()));
      }
    }
    for (auto& w : finished) w.thread.join();

    std::unique_lock lock(state->mu);
    state->cv.wait_for(lock, timeout, [&] { return state->result.has_value() || state->abandoned; });
    // A call that cancel_all() abandoned had not finished then: whatever it
    // answers after being cancelled, its caller hears of the shutdown.
    const bool shutting_down = state->abandoned;
    if (state->result && !shutting_down) return std::move(*state->result);
    state->abandoned = true;
    lock.unlock();
    g_cancellable_cancel(state->cancellable.get());
    if (shutting_down) return fail(fmt::format("{}: cancelled, the program is shutting down", what));
    return fail(fmt::format("{}: no answer within {} ms (the keyring may be locked or waiting for a password prompt)",
                            what, timeout.count()));
  }

  // Cancels every call in progress, releases its caller with an error, and
  // makes every later call fail at once.
  void cancel_all() {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto& w : workers_) {
      {
        std::lock_guard call_lock(w.control->mu);
        if (w.control->finished) continue;
        w.control->abandoned = true;
        w.control->cv.notify_all();
      }
      g_cancellable_cancel(w.control->cancellable.get());
    }
  }

 private:
  // What the owner and the waiting caller know of one call.
  struct Control {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;   // the call returned
    bool abandoned = false;  // nobody waits for its result any more
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable{g_cancellable_new(), &g_object_unref};
  };
  template <class T>
  struct Call : Control {
    std::optional<Result<T>> result;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<Control> control;
  };

  // Moves the workers whose call has returned into `out`, to be joined
  // without the lock.
  void take_finished(std::list<Worker>& out) {
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      bool done = false;
      {
        std::lock_guard call_lock(it->control->mu);
        done = it->control->finished;
      }
      if (done) out.splice(out.end(), workers_, it);
      it = next;
    }
  }

  std::mutex mu_;  // guards the members below; taken before a call's own mutex
  std::list<Worker> workers_;
  bool closed_ = false;
};

}  // namespace quor::platform
