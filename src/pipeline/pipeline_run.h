#pragma once
// PipelineRun: everything that belongs to one dictation, from the moment
// start claims the pipeline until the stop's processing has ended. Start,
// the speech task, the level emitter, stop and abort each hold their own
// reference, so a task that outlives its dictation only ever touches its own
// run, never the next dictation's text, flag or capture.
//
// Thread safety: every member may be used from any thread. Each cell has its
// own mutex, held only to read, replace or take its content; no code holds
// two of them at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/pipeline_services.h"
#include "runtime/cancel_token.h"
#include "runtime/oneshot.h"
#include "storage/dictionary_store.h"
#include "storage/zod_config.h"

namespace quor {

// A value behind its own mutex.
template <class T>
class RunCell {
 public:
  [[nodiscard]] T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  // Moves the content out, leaving a value-initialised one behind.
  [[nodiscard]] T take() {
    std::lock_guard lock(mu_);
    return std::exchange(value_, T{});
  }
  // Runs fn(value) under the lock; fn must be short and must not block.
  template <class F>
  auto with(F&& fn) {
    std::lock_guard lock(mu_);
    return fn(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

// A flag that can be waited for.
class RunSignal {
 public:
  // Waits for a running unless_set() to return.
  void set() {
    {
      std::lock_guard lock(mu_);
      set_ = true;
    }
    cv_.notify_all();
  }
  [[nodiscard]] bool is_set() const {
    std::lock_guard lock(mu_);
    return set_;
  }
  // Runs fn() unless the flag is set, the look and fn() as one step against
  // set(): once set() has returned, no fn() runs any more. False when the
  // flag was set. fn must be short and must not block.
  template <class F>
  bool unless_set(F&& fn) {
    std::lock_guard lock(mu_);
    if (set_) return false;
    fn();
    return true;
  }
  // Waits at most `timeout`; true once set.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return set_; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

class PipelineRun {
 public:
  using Clock = std::chrono::steady_clock;

  PipelineRun() = default;
  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;

  // --- the speech task's completion -------------------------------------
  // Fired by the speech task when it ends, and by abort. A wake-up given
  // while nobody waits is kept and satisfies the next wait at once.
  runtime::OneShot finished;

  // Set by the speech task once it has told the user of a recognition error.
  std::atomic<bool> stt_failed{false};

  // Set by abort. Start, stop and the polishing stage read it at their
  // checkpoints; it is never cleared (the next dictation has its own run).
  std::atomic<bool> aborted{false};

  // Set when nobody waits for this run's speech result any more (abort, or a
  // recognition wait that timed out): the speech task then stays silent (no
  // events, no saved file) and its uploads are cancelled through `cancel`.
  std::atomic<bool> abandoned{false};

  // Cancels this run's network transfers (upload, chat-model calls).
  CancelToken cancel;

  // Set when the recording is over (stop, abort, shut-down): the level
  // meter's pause ends at once, so its thread is free again, and the meter
  // sends its readings through unless_set(), so none follows the end.
  RunSignal recording_over;

  // --- cells ----------------------------------------------------------------
  // The running microphone; installed by start, taken by stop or abort.
  RunCell<std::unique_ptr<CaptureControl>> capture;
  RunCell<std::string> accumulated_text;
  RunCell<std::optional<ZodConfig>> config;
  RunCell<std::optional<TargetZod>> target;
  RunCell<std::optional<std::vector<DictionaryWord>>> vocabulary;
  RunCell<std::optional<Clock::time_point>> recording_start;

  // Every audio chunk of the dictation in order, kept so that a failed or
  // timed-out recognition can save the recording.
  RunCell<std::vector<std::uint8_t>> recording;

  // Saves `recording` through `services` the first time it is called with a
  // non-empty recording; later calls return nothing. Returns the saved path.
  std::optional<std::string> save_recording_once(PipelineServices& services);

 private:
  std::atomic<bool> recording_saved_{false};
};

}  // namespace quor
