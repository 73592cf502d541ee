#pragma once
// Runs a blocking GLib call on a worker thread with a time-out and a
// GCancellable. On time-out the cancellable is cancelled and the worker is
// detached: it owns everything it touches (shared state), so it may finish
// whenever the blocked call returns. Used by the Secret Service store.
//
// Thread safety: any thread; each call is independent.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/error.h"

namespace quor::platform {

template <class T>
[[nodiscard]] Result<T> run_bounded(std::function<Result<T>(GCancellable*)> call, std::chrono::milliseconds timeout,
                                    std::string_view what) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<T>> result;
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable{g_cancellable_new(), &g_object_unref};
  };
  auto shared = std::make_shared<Shared>();
  std::thread worker;
  try {
    worker = std::thread([shared, call = std::move(call)] {
      Result<T> r = call(shared->cancellable.get());
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(r);
      shared->cv.notify_all();
    });
  } catch (const std::exception& e) {
    return fail(fmt::format("{}: cannot start a worker thread: {}", what, e.what()));
  }
  std::unique_lock lock(shared->mutex);
  if (shared->cv.wait_for(lock, timeout, [&] { return shared->result.has_value(); })) {
    Result<T> r = std::move(*shared->result);
    lock.unlock();
    worker.join();
    return r;
  }
  lock.unlock();
  g_cancellable_cancel(shared->cancellable.get());
  worker.detach();
  return fail(fmt::format("{}: no answer within {} ms (the keyring may be locked or waiting for a password prompt)",
                          what, timeout.count()));
}

}  // namespace quor::platform
