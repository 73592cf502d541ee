#pragma once
// PipelineHandle: the dictation pipeline's state machine. One exists for the
// whole run of the program (set-up creates it).
//
// Requests (start, stop, the hotkey's presses and releases, the tray's
// toggle, the recording's time limit) are served one after another, in the
// order they arrive, by the handle's request thread: a release queued behind
// a press always finds the recording that the press started, however
// quickly it followed. Start runs its whole set-up there; stop runs there
// until it has taken the dictation out of the handle, then hands the long
// work (waiting for recognition, polishing, output, history) to a worker
// thread, so a new request is served while the previous dictation is still
// processed.
//
// The dictation's tasks (opening the microphone, the level meter, the speech
// task, the processing) run on the handle's long-lived worker threads, so a
// dictation starts no thread of its own. Everything one dictation owns lives
// in its PipelineRun; abort ends the current run only, and a task that
// finishes late touches only its own run.
//
// A recording ends on its own at `max_recording_seconds` plus 2 s counted
// from its start (the page's capsule normally stops it first, at the limit
// itself), so a toggle-mode recording cannot run on when the page has failed.
//
// Thread safety: every public member may be called from any thread.
// start() and stop_and_process() block their caller until the request has
// been served (stop: until the dictation has been processed); they must not
// be called from the pipeline's own threads. The destructor aborts the
// current dictation, then joins every thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/error.h"
#include "pipeline/pipeline_run.h"
#include "pipeline/pipeline_services.h"
#include "pipeline/pipeline_state.h"
#include "pipeline/worker_threads.h"
#include "runtime/clock.h"
#include "runtime/desktop_services.h"
#include "runtime/event_sink.h"
#include "storage/zod_config.h"

namespace quor {

struct PipelineOptions {
  // How long stop waits for the speech task to deliver the transcript.
  std::chrono::milliseconds stt_wait_timeout{120'000};
  // Pause before the selection is copied, so the user's keys are up.
  std::chrono::milliseconds selection_delay{60};
  // The pauses (selection delay, level interval); null: real sleeps, and
  // the level meter's pause then ends as soon as its recording does.
  runtime::Sleeper* sleeper = nullptr;
  // The time against which a recording's limit is checked; null: the
  // steady clock.
  const runtime::Clock* clock = nullptr;
  // Worker threads started with the handle; more start only when all are
  // busy (late tasks of earlier dictations).
  std::size_t worker_threads = 4;
};

// What a recording may last beyond `max_recording_seconds` before the
// pipeline stops it itself.
inline constexpr std::chrono::seconds kRecordingLimitGrace{2};

class PipelineHandle {
 public:
  using Clock = std::chrono::steady_clock;

  // `tray` may be null (no tray icon). All references must outlive the handle.
  PipelineHandle(PipelineServices& services, EventSink& events, TrayPresence* tray, PipelineOptions options = {});
  ~PipelineHandle();
  PipelineHandle(const PipelineHandle&) = delete;
  PipelineHandle& operator=(const PipelineHandle&) = delete;

  // --- requests, served in arrival order ---------------------------------
  // Starts a dictation when Idle; returns once the start has finished or
  // failed (at once in any other state).
  void start();
  // Stops the recording dictation and returns once it has been processed
  // (at once when nothing is recording).
  void stop_and_process();
  // The hotkey, without waiting: a press starts (hold mode) or starts/stops
  // ("toggle"); a release stops in hold mode. `mode` is `hotkey_mode`.
  void submit_hotkey_pressed(std::string mode);
  void submit_hotkey_released(std::string mode);
  // The tray's record item: starts when Idle, stops when Recording, else
  // nothing.
  void submit_toggle_recording();

  // Ends the current dictation at once, whatever it is doing: its capture
  // stops, its uploads are cancelled, its text is dropped, and the state
  // returns to Idle. Takes no request slot.
  void abort();

  // --- state --------------------------------------------------------------
  [[nodiscard]] std::uint8_t state_code() const { return state_code_.load(); }
  [[nodiscard]] PipelineState state() const { return from_state_code(state_code_.load()); }
  // The dictation of the last start (it stays until the next start).
  [[nodiscard]] std::shared_ptr<PipelineRun> current_run() const;
  // The settings as the pipeline takes them: the settings manager's, or the
  // defaults when they cannot be loaded.
  [[nodiscard]] ZodConfig current_config();

  // Waits until every request queued so far has been served and every
  // dictation's processing has ended (tests, shut-down).
  void wait_until_quiet();

  // Threads the handle has started for dictations so far (they live as long
  // as the handle).
  [[nodiscard]] std::size_t worker_thread_count() const { return workers_.thread_count(); }

 private:
  using RunPtr = std::shared_ptr<PipelineRun>;
  enum class RequestKind { Start, Stop, HotkeyPressed, HotkeyReleased, ToggleRecording, RecordingLimit };
  struct Completion;
  struct Request {
    RequestKind kind;
    std::string mode;
    std::shared_ptr<Completion> done;
    RunPtr run;  // RecordingLimit: the recording that reached its limit
  };
  // What start has prepared while the microphone opens.
  struct Prepared {
    ZodConfig config;
    std::optional<std::string> vocabulary_prompt;
  };
  // A dictation that stop has taken out of the handle, for its processing.
  struct Stopped {
    RunPtr run;
    ZodConfig settings;
    TargetZod target;
    std::vector<DictionaryWord> words;
    std::optional<std::string> selection;
    Clock::time_point t0;  // just after Transcribing was announced
  };
  // The microphone opening on a worker thread, and when it began.
  struct OpenedMicrophone {
    std::future<Result<OpenedCapture>> result;
    Clock::time_point t_start;
  };

  void submit(Request request);
  void serve_requests();
  void serve(Request& request);

  // --- start, in its steps ---------------------------------------------------
  void run_start();
  // Idle to Preparing with a fresh run; null when the pipeline was not Idle.
  [[nodiscard]] RunPtr claim();
  // Starts opening the microphone on a worker thread.
  [[nodiscard]] OpenedMicrophone open_microphone();
  // The settings snapshot, the foreground application and the dictionary,
  // stored in the run.
  [[nodiscard]] Prepared prepare(PipelineRun& run);
  // The speech provider, connected; nothing after a failure (reported).
  [[nodiscard]] std::unique_ptr<stt::SttProvider> connect(const RunPtr& run, Prepared& prepared,
                                                          OpenedMicrophone& microphone);
  // Waits for the microphone, installs the capture and moves to Recording,
  // then starts the level meter and the speech task.
  void capture(const RunPtr& run, const ZodConfig& config, OpenedMicrophone microphone,
               std::unique_ptr<stt::SttProvider> provider);
  void fail_start(const RunPtr& run, const std::string& message);
  // The level meter and the recording's time limit, while `run` records.
  void watch_recording(const RunPtr& run, std::chrono::steady_clock::time_point deadline);

  // --- stop and processing, in their steps -----------------------------------
  void run_stop(std::shared_ptr<Completion> done);
  void process(Stopped& d);
  // Waits for the speech task; the STT duration in ms.
  long long wait_for_transcript(const Stopped& d);
  // The text to output (the raw text when polishing is off), or nothing when
  // an abort was found after a chat-model call.
  [[nodiscard]] std::optional<std::string> polish(Stopped& d, const std::string& raw_text, long long& llm_ms);
  [[nodiscard]] Status deliver_output(const RunPtr& run, const std::string& text, const std::string& app_name,
                                      const ZodConfig& settings);
  // Timing log and event, the history row, back to Idle.
  void record(const Stopped& d, const std::string& raw_text, const std::string& output_text, long long stt_ms,
              long long llm_ms, bool polished);

  // Announces a state: "pipeline:state", tray tooltip, tray menu. Called
  // with state_mu_ held, so the announcements come in the order of the
  // changes.
  void announce(PipelineState state);
  // Moves the state for `run` only while it is the current run (and, with
  // `require_live`, not aborted). Returns whether it moved.
  bool transition(const RunPtr& run, PipelineState state, bool require_live);
  [[nodiscard]] bool is_current(const RunPtr& run) const;

  PipelineServices& services_;
  EventSink& events_;
  TrayPresence* tray_;
  PipelineOptions options_;
  runtime::Sleeper& sleeper_;
  const runtime::Clock& clock_;

  std::atomic<std::uint8_t> state_code_{state_code::kIdle};
  // Guards current_run_ and orders state changes with their announcements.
  mutable std::mutex state_mu_;
  RunPtr current_run_;

  // The request queue and its thread.
  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<Request> queue_;
  bool serving_ = false;
  bool stopping_ = false;

  // Dictations being processed, for wait_until_quiet().
  std::mutex active_mu_;
  std::condition_variable active_cv_;
  int processing_ = 0;

  // Last: the threads go first, before anything their tasks use.
  WorkerThreads workers_;
  std::thread request_thread_;
};

}  // namespace quor
