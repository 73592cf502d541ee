/*
 * Carries a dictation from a start request to delivered text and a history row. Requests are
 * queued and served one at a time by a single thread, while worker threads open the microphone,
 * meter the level, receive the recognised speech and process what follows a stop. All of them
 * share one run object per dictation, whose flags and signals tell late work that it was aborted
 * or replaced. State changes and their announcements are made together under state_mu_, and a
 * change asked for by a run that is no longer current is refused. An abort bypasses the queue and
 * acts from the caller's thread.
 */
#include "pipeline/pipeline_handle.h"

#include <pthread.h>

#include <future>
#include <utility>

#include "core/log.h"
#include "core/unicode.h"
#include "audio/level_emitter.h"
#include "pipeline/stt_task.h"

namespace quor {
namespace {

constexpr std::string_view kTarget = "quor_varnu::pipeline";

using std::chrono::duration_cast;
using std::chrono::milliseconds;

long long ms_since(std::chrono::steady_clock::time_point t) {
  return duration_cast<milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The level meter's pause: a wait that the end of the recording cuts short,
// so the meter never holds its thread beyond its recording; or the sleeper
// that was injected (tests, which move time by hand).
class LevelPause final : public runtime::Sleeper {
 public:
  LevelPause(runtime::Sleeper* injected, RunSignal& recording_over)
      : injected_(injected), recording_over_(recording_over) {}
  void sleep_for(std::chrono::milliseconds duration) override {
    // Without an injected sleeper the wait ends as soon as the recording does. Its result is not
    // needed, because the reading taken in watch_recording tests the same signal.
    if (injected_)
      injected_->sleep_for(duration);
    else
      (void)recording_over_.wait_for(duration);
  }

 private:
  runtime::Sleeper* injected_;
  RunSignal& recording_over_;
};

// The level meter's way to the page: a reading goes out only while the
// recording lasts, looked at and sent as one step against the end of the
// recording, so that no reading follows a stop, an abort or shut-down.
class MeterEvents final : public EventSink {
 public:
  MeterEvents(EventSink& events, RunSignal& recording_over) : events_(events), recording_over_(recording_over) {}
  void emit(std::string_view window, std::string_view event, nlohmann::json payload) override {
    (void)recording_over_.unless_set([&] { events_.emit(window, event, std::move(payload)); });
  }

 private:
  EventSink& events_;
  RunSignal& recording_over_;
};

}  // namespace

// Held by whoever still works on a request; the waiter of a blocking request
// wakes when the last holder lets go, whatever path the work took.
struct PipelineHandle::Completion {
  // Carries no value: a waiter learns that the work ended, not whether it succeeded.
  std::promise<void> promise;
  ~Completion() { promise.set_value(); }
};

PipelineHandle::PipelineHandle(PipelineServices& services, EventSink& events, TrayPresence* tray,
                               PipelineOptions options)
    : services_(services),
      events_(events),
      tray_(tray),
      options_(std::move(options)),
      sleeper_(options_.sleeper ? *options_.sleeper : runtime::thread_sleeper()),
      clock_(options_.clock ? *options_.clock : runtime::steady_clock()),
      workers_(options_.worker_threads, "quor-dictation") {
  // Started in the body, when all members are built, because the thread uses the queue and the
  // workers straight away.
  request_thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "quor-requests");
    serve_requests();
  });
}

PipelineHandle::~PipelineHandle() {
  {
    // Set under the queue's lock, so the request thread cannot miss it between testing its
    // condition and going to sleep. Clearing the queue drops the waiting requests and so releases
    // their callers.
    std::lock_guard lock(queue_mu_);
    stopping_ = true;
    queue_.clear();
  }
  queue_cv_.notify_all();
  // Joined before the current run is looked up, so no request can claim a further run after the
  // shut-down below.
  if (request_thread_.joinable()) request_thread_.join();
  // Ends whatever the current dictation still does: capture, uploads, the
  // recognition wait. Quietly: nobody is listening any more. The worker
  // threads then finish their tasks and are joined by their destructor.
  if (auto run = current_run()) {
    run->aborted.store(true);
    run->abandoned.store(true);
    run->cancel.cancel();
    run->recording_over.set();
    if (auto cap = run->capture.take()) cap->stop();
    // Wakes a worker that sits in wait_for_transcript; it then finds the run aborted and returns
    // without output.
    run->finished.notify();
  }
}

// --- requests ----------------------------------------------------------------

void PipelineHandle::submit(Request request) {
  {
    std::lock_guard lock(queue_mu_);
    if (stopping_) return;  // dropping the request releases its waiter
    queue_.push_back(std::move(request));
  }
  queue_cv_.notify_all();
}

// Blocks until the request thread has served the request, also when the start failed or was
// ignored because a dictation was under way. Calling it on the request thread would wait forever.
void PipelineHandle::start() {
  auto done = std::make_shared<Completion>();
  auto served = done->promise.get_future();
  // Moved, not copied: a reference kept here would hold the completion open and the wait below
  // would never end. For the same reason the future is taken first.
  submit({RequestKind::Start, {}, std::move(done), nullptr});
  served.wait();
}

// Waits longer than start(): the completion travels on to the worker, so this returns after output
// and history are done, or at once when nothing was recording.
void PipelineHandle::stop_and_process() {
  auto done = std::make_shared<Completion>();
  auto served = done->promise.get_future();
  submit({RequestKind::Stop, {}, std::move(done), nullptr});
  served.wait();
}

void PipelineHandle::submit_hotkey_pressed(std::string mode) {
  submit({RequestKind::HotkeyPressed, std::move(mode), nullptr, nullptr});
}

void PipelineHandle::submit_hotkey_released(std::string mode) {
  // In toggle mode the press alone acts. Passing the release on would stop the recording that the
  // press had just started.
  if (mode == "toggle") return;
  submit({RequestKind::HotkeyReleased, std::move(mode), nullptr, nullptr});
}

void PipelineHandle::submit_toggle_recording() {
  submit({RequestKind::ToggleRecording, {}, nullptr, nullptr});
}

void PipelineHandle::serve_requests() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(queue_mu_);
      queue_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so shut-down does not serve what is still waiting.
      if (stopping_) return;
      request = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so wait_until_quiet never sees an empty queue while a
      // request is still being served.
      serving_ = true;
    }
    serve(request);
    // Wakes the caller of start(). After a stop the completion has already been moved on, and this
    // does nothing.
    request.done.reset();
    {
      std::lock_guard lock(queue_mu_);
      serving_ = false;
    }
    // Notifies all, since the request thread and wait_until_quiet share this condition variable.
    queue_cv_.notify_all();
  }
}

void PipelineHandle::serve(Request& request) {
  // Read once and possibly stale, as an abort can change it from another thread. run_start and
  // run_stop test the state again under state_mu_, so a stale value cannot start over a live
  // dictation.
  const auto code = state_code_.load();
  const bool idle = from_state_code(code) == PipelineState::Idle;
  switch (request.kind) {
    case RequestKind::Start: run_start(); break;
    case RequestKind::Stop:
    case RequestKind::HotkeyReleased: run_stop(std::move(request.done)); break;
    case RequestKind::HotkeyPressed:
      // Hold mode starts; "toggle" stops whatever is under way (stop acts
      // only while recording) and starts when idle.
      if (request.mode != "toggle" || idle)
        run_start();
      else
        run_stop(std::move(request.done));
      break;
    case RequestKind::ToggleRecording:
      if (idle)
        run_start();
      else if (code == state_code::kRecording)
        run_stop(std::move(request.done));
      break;
    case RequestKind::RecordingLimit:
      // Only the recording that reached its limit: a stop, abort or new
      // start that came first leaves nothing to do.
      if (is_current(request.run)) run_stop(nullptr);
      break;
  }
}

// Waits in two stages whose order matters: a stop is counted in processing_ before its request
// counts as served, so the second wait cannot overlook it. A recording still in progress does not
// hold this up.
void PipelineHandle::wait_until_quiet() {
  {
    std::unique_lock lock(queue_mu_);
    queue_cv_.wait(lock, [&] { return stopping_ || (queue_.empty() && !serving_); });
  }
  std::unique_lock lock(active_mu_);
  active_cv_.wait(lock, [&] { return processing_ == 0; });
}

// --- state -------------------------------------------------------------------

void PipelineHandle::announce(PipelineState state) {
  // Called with state_mu_ held, so announcements leave in the order of the state changes.
  events_.emit_all("pipeline:state", std::string(serialised_name(state)));
  if (tray_) {
    tray_->set_tooltip(std::string(tray_tooltip(state)));
    tray_->refresh_menu();
  }
}

// Refuses when another run has taken over, so a late worker of an old dictation cannot set Idle
// over a new recording. With require_live an aborted run is refused too; the set-up paths pass
// false because an aborted start still has to return to Idle.
bool PipelineHandle::transition(const RunPtr& run, PipelineState state, bool require_live) {
  std::lock_guard lock(state_mu_);
  if (current_run_ != run || (require_live && run->aborted.load())) return false;
  state_code_.exchange(to_state_code(state));
  announce(state);
  return true;
}

bool PipelineHandle::is_current(const RunPtr& run) const {
  std::lock_guard lock(state_mu_);
  return run && current_run_ == run;
}

// The returned pointer keeps the run alive after the lock is released, even if a new start
// replaces it.
std::shared_ptr<PipelineRun> PipelineHandle::current_run() const {
  std::lock_guard lock(state_mu_);
  return current_run_;
}

ZodConfig PipelineHandle::current_config() {
  return services_.load_config();
}

void PipelineHandle::abort() {
  log::info(kTarget, "Pipeline abort requested (current state: {})", state());
  RunPtr run;
  {
    // The flags are set under the lock that transition() takes, so once it is released no
    // transition that requires a live run can succeed for this one.
    std::lock_guard lock(state_mu_);
    run = current_run_;
    if (run) {
      run->aborted.store(true);
      run->abandoned.store(true);
    }
  }
  if (run) {
    // Done without state_mu_, so a device that is slow to stop does not hold up state changes
    // elsewhere.
    run->cancel.cancel();
    run->recording_over.set();
    if (auto cap = run->capture.take()) cap->stop();
    run->finished.notify();
    run->accumulated_text.set({});
  }
  // Only while the aborted dictation is still the current one: a dictation
  // aborted while preparing may already have gone Idle and a new one started
  // on the request thread meanwhile; setting Idle over that one would orphan
  // its microphone and speech task.
  std::lock_guard lock(state_mu_);
  // Before the first dictation both are null, so an abort then still announces Idle.
  if (current_run_ != run) return;
  state_code_.exchange(state_code::kIdle);
  announce(PipelineState::Idle);
}

// --- start -------------------------------------------------------------------

void PipelineHandle::run_start() {
  // A start while another dictation is under way ends here without an error.
  auto run = claim();
  if (!run) return;
  // The microphone opens while everything else is prepared.
  auto microphone = open_microphone();
  Prepared prepared = prepare(*run);
  // On failure connect has already reported the error and set Idle, so a null provider needs no
  // further handling.
  auto provider = connect(run, prepared, microphone);
  if (!provider) return;
  capture(run, prepared.config, std::move(microphone), std::move(provider));
}

PipelineHandle::RunPtr PipelineHandle::claim() {
  // The run exists from here on, so an abort during the set-up marks this
  // attempt and no other.
  auto run = std::make_shared<PipelineRun>();
  std::lock_guard lock(state_mu_);
  // Every write of the state code happens under state_mu_, so this test and
  // store act as one compare-exchange (a code of 6 or more reads as Idle and
  // is claimed as well).
  if (from_state_code(state_code_.load()) != PipelineState::Idle) return nullptr;
  state_code_.store(state_code::kPreparing);
  // Replaces the previous run; whatever still works on that one now fails the is_current and
  // transition checks.
  current_run_ = run;
  announce(PipelineState::Preparing);
  return run;
}

PipelineHandle::OpenedMicrophone PipelineHandle::open_microphone() {
  std::promise<Result<OpenedCapture>> opened;
  OpenedMicrophone microphone{opened.get_future(), Clock::now()};
  // Runs on a worker so that prepare and connect can go on meanwhile. The promise moves into the
  // task, and whoever reads the future waits for it there.
  workers_.run([this, opened = std::move(opened)]() mutable {
    opened.set_value(services_.start_audio_capture(audio::CaptureConfig{16000, 20, 1}));
  });
  return microphone;
}

PipelineHandle::Prepared PipelineHandle::prepare(PipelineRun& run) {
  const auto t_config = Clock::now();
  Prepared prepared{current_config(), std::nullopt};
  const auto config_ms = ms_since(t_config);
  // A copy stays with the run, so the stop normally uses the settings this recording began with,
  // even if they were changed in between.
  run.config.set(prepared.config.clone());

  const auto t_zod = Clock::now();
  // Detected at the start and kept for the stop, which detects again only when this is empty.
  run.target.set(services_.detect_target_zod());
  const auto zod_ms = ms_since(t_zod);

  const auto t_dict = Clock::now();
  auto words = services_.dictionary_words();
  // Built before the words are moved into the run on the next line, where they wait for the
  // glossary step.
  prepared.vocabulary_prompt = services_.vocabulary_prompt(words);
  run.vocabulary.set(std::move(words));
  log::info(kTarget, "[Pipeline Timing] prep: config {}ms, app detect {}ms, dictionary {}ms", config_ms, zod_ms,
            ms_since(t_dict));
  // Logs only the length of the key, not the key itself.
  log::debug(kTarget, "Pipeline using config: stt_provider={}, stt_key_len={}, stt_lang={}",
             prepared.config.stt_provider, prepared.config.stt_api_key.size(), prepared.config.stt_language);
  return prepared;
}

// Returns a connected provider, or null after failing the start. Both failure paths first wait for
// the microphone's result, so no device is left opening behind a dictation that has gone Idle.
std::unique_ptr<stt::SttProvider> PipelineHandle::connect(const RunPtr& run, Prepared& prepared,
                                                          OpenedMicrophone& microphone) {
  const ZodConfig& config = prepared.config;
  if (config.stt_api_key.empty()) {
    (void)microphone.result.get();  // closes a microphone that opened
    fail_start(run, "STT API key is not configured. Please set it in Settings \u2192 Speech Recognition.");
    return nullptr;
  }

  stt::SttSessionConfig session;
  session.api_key = config.stt_api_key;
  // With "multi" the session's language stays unset.
  if (config.stt_language != "multi") session.language = config.stt_language;
  session.prompt = std::move(prepared.vocabulary_prompt);
  // The same figure that open_microphone passes to CaptureConfig.
  session.sample_rate = 16000;
  session.cancel = run->cancel;  // an abort stops this dictation's uploads
  auto provider = services_.create_stt_provider(config.stt_provider);
  if (auto connected = provider->connect(session); !connected) {
    log::error(kTarget, "STT connect failed: {}", connected.error().what());
    (void)microphone.result.get();
    fail_start(run, "STT connection failed: " + connected.error().what());
    return nullptr;
  }
  return provider;
}

void PipelineHandle::capture(const RunPtr& run, const ZodConfig& config, OpenedMicrophone microphone,
                             std::unique_ptr<stt::SttProvider> provider) {
  const auto t_wait = Clock::now();
  // Blocks until the worker has opened the device or failed. A future gives its result once;
  // connect reads it only on the paths that return null, so it is still unread here.
  auto opened = microphone.result.get();
  if (!opened) {
    const std::string text = opened.error().what();
    log::error(kTarget, "Audio capture failed: {}", text);
    // A timeout is reported as a fixed code instead of a sentence; other failures carry the
    // error's own text.
    fail_start(run, opened.error().kind() == ErrorKind::Timeout ? std::string("AUDIO_START_TIMEOUT")
                                                                : "Audio capture failed: " + text);
    return;
  }
  // The first figure runs from the request to open the device, the second covers only the wait
  // after preparation. A device that takes 300 ms against 200 ms of preparation logs about 300 and
  // 100.
  log::info(kTarget,
            "[Pipeline Timing] audio device open: {}ms, \u0438\u0437 \u043d\u0438\u0445 "
            "\u043e\u0436\u0438\u0434\u0430\u043d\u0438\u0435 \u0441\u0432\u0435\u0440\u0445 "
            "\u043f\u043e\u0434\u0433\u043e\u0442\u043e\u0432\u043a\u0438: {}ms",
            ms_since(microphone.t_start), ms_since(t_wait));

  auto discard_aborted = [&] {
    log::info(kTarget, "Pipeline aborted during setup, discarding audio capture");
    transition(run, PipelineState::Idle, /*require_live=*/false);
  };
  if (run->aborted.load()) {
    discard_aborted();
    return;  // the capture, its chunks and the provider are dropped here
  }

  // Install the dictation. The capture goes into the run under its cell's
  // lock after a last look at the abort flag, so an abort either finds it
  // there and stops it, or is seen here and the capture is dropped.
  bool installed = run->capture.with([&](std::unique_ptr<CaptureControl>& cell) {
    if (run->aborted.load()) return false;
    cell = std::move(opened->capture);
    return true;
  });
  // An abort can still come between installing the capture and this transition, which then fails.
  // Whichever side takes the capture out of its cell stops it; the other finds the cell empty.
  if (!installed || !transition(run, PipelineState::Recording, /*require_live=*/true)) {
    if (auto cap = run->capture.take()) cap->stop();
    discard_aborted();
    return;
  }
  run->recording_start.set(Clock::now());
  // Uses the injectable clock, as does the comparison in watch_recording; the two must stay on the
  // same clock. A limit of 60 gives 60 seconds plus the grace period.
  const auto deadline = clock_.now() + std::chrono::seconds(config.max_recording_seconds) + kRecordingLimitGrace;
  workers_.run([this, run, deadline] { watch_recording(run, deadline); });
  // The lambda is mutable because the chunks and the provider are moved on into the task. Its copy
  // of the run keeps that alive until the task ends.
  workers_.run([this, run, chunks = std::move(opened->chunks), provider = std::move(provider)]() mutable {
    stt_receive_task(events_, services_, std::move(chunks), std::move(provider), run);
  });
}

// Empties what prepare stored, then reports the error before Idle is announced. If another run is
// current by now, the state is left alone.
void PipelineHandle::fail_start(const RunPtr& run, const std::string& message) {
  run->config.set(std::nullopt);
  run->target.set(std::nullopt);
  run->vocabulary.set(std::nullopt);
  events_.emit_all("pipeline:error", message);
  transition(run, PipelineState::Idle, /*require_live=*/false);
}

void PipelineHandle::watch_recording(const RunPtr& run, std::chrono::steady_clock::time_point deadline) {
  LevelPause pause(options_.sleeper, run->recording_over);
  MeterEvents meter_events(events_, run->recording_over);
  audio::run_level_emitter(pause, meter_events, [&]() -> std::optional<float> {
    // No reading is given once the recording has ended, left the Recording state, been aborted or
    // been replaced by another run.
    if (run->recording_over.is_set() || state_code_.load() != state_code::kRecording || run->aborted.load() ||
        !is_current(run))
      return std::nullopt;
    if (clock_.now() >= deadline) {
      log::info(kTarget, "Recording reached its time limit (max_recording_seconds + {}s), stopping it",
                kRecordingLimitGrace.count());
      // Queued instead of stopped here, so it is served in turn with the other requests and is
      // ignored if an earlier one already ended this recording.
      submit({RequestKind::RecordingLimit, {}, nullptr, run});
      return std::nullopt;
    }
    // Read under the cell's lock, so the capture cannot be taken away midway. An empty cell reads
    // as 0.
    return run->capture.with([](std::unique_ptr<CaptureControl>& c) { return c ? c->level() : 0.0f; });
  });
}

// --- stop --------------------------------------------------------------------

void PipelineHandle::run_stop(std::shared_ptr<Completion> done) {
  RunPtr run;
  {
    std::lock_guard lock(state_mu_);
    std::uint8_t expected = state_code::kRecording;
    // Only a recording can be stopped. Of two stops in a row the first moves Recording to
    // Transcribing; the second finds Transcribing and returns, which drops its completion and
    // releases its caller.
    if (!state_code_.compare_exchange_strong(expected, state_code::kTranscribing)) return;
    // Read under the same lock as the state change, so this is the run that was recording.
    run = current_run_;
    announce(PipelineState::Transcribing);
  }
  // Ends the level readings before the slower steps below.
  run->recording_over.set();
  const auto t0 = Clock::now();

  // A copy for now, because the stored settings are taken out only after the capture has stopped.
  ZodConfig settings = run->config.get().value_or(ZodConfig::default_config());
  auto target = run->target.take();
  if (!target) target = services_.detect_target_zod();
  std::optional<std::string> selection;
  if (settings.selected_text_enabled) {
    // The microphone is still open here, so what is said during this delay and while the selection
    // is read is still recorded.
    sleeper_.sleep_for(options_.selection_delay);
    selection = services_.capture_selected_text(target->zod_name);
  }
  log::info(kTarget, "Selected text result: len={}", selection ? selection->size() : 0);

  // The cell is empty when an abort was faster, and then there is nothing to stop.
  if (auto cap = run->capture.take()) cap->stop();
  if (auto stored = run->config.take())
    settings = std::move(*stored);
  else
    settings = current_config();
  auto words = run->vocabulary.take().value_or(std::vector<DictionaryWord>{});

  {
    std::lock_guard lock(active_mu_);
    // Raised before the task is handed over, so wait_until_quiet cannot slip in between and find
    // nothing to wait for.
    ++processing_;
  }
  // The rest runs on a worker, leaving the request thread free while the transcript is awaited.
  // The completion goes along and is let go only when process has returned.
  workers_.run([this,
                d = Stopped{run, std::move(settings), std::move(*target), std::move(words), std::move(selection), t0},
                done = std::move(done)]() mutable {
    process(d);
    done.reset();
    {
      std::lock_guard lock(active_mu_);
      --processing_;
    }
    active_cv_.notify_all();
  });
}

void PipelineHandle::process(Stopped& d) {
  const RunPtr& run = d.run;
  const bool polishing = services_.polish_enabled(d.settings);
  const long long stt_ms = wait_for_transcript(d);
  // Nothing is announced here, because abort() sets Idle itself.
  if (run->aborted.load()) {
    log::info(kTarget, "Pipeline aborted after STT wait, skipping LLM and output");
    return;
  }

  const std::string transcript(unicode::trim(run->accumulated_text.get()));
  std::string raw_text = services_.apply_glossary(d.words, transcript);
  // After a recognition failure the user has already been told the reason, so a second message
  // about silence is held back.
  if (raw_text.empty()) {
    if (run->stt_failed.load()) {
      log::warn(kTarget, "Empty transcript after STT failure \u2014 keeping the real error");
    } else {
      log::info(kTarget, "Empty transcript, reporting 'no speech detected'");
      events_.emit_all("pipeline:error", "No speech detected. Please try again.");
    }
    transition(run, PipelineState::Idle, /*require_live=*/true);
    return;
  }

  if (run->aborted.load()) {
    log::info(kTarget, "Pipeline aborted before LLM/output");
    return;
  }

  long long llm_ms = 0;
  // With polishing off the raw text goes out unchanged and llm_ms stays 0.
  auto output_text = polishing ? polish(d, raw_text, llm_ms) : std::optional<std::string>(raw_text);
  if (!output_text) return;  // aborted after a chat-model call; the stage logged it

  // A failed output is reported but does not end the work: the text is still recorded in the
  // history below.
  if (auto delivered = deliver_output(run, *output_text, d.target.zod_name, d.settings); !delivered) {
    log::error(kTarget, "Output failed: {}", delivered.error().what());
    events_.emit_all("pipeline:error", "Output failed: " + delivered.error().what());
  }
  record(d, raw_text, *output_text, stt_ms, llm_ms, polishing);
}

long long PipelineHandle::wait_for_transcript(const Stopped& d) {
  PipelineRun& run = *d.run;
  // Wakes when the speech task finishes, and also on an abort or shut-down, so a true result does
  // not by itself mean that a transcript exists. The caller checks the abort flag next.
  if (run.finished.wait_for(options_.stt_wait_timeout)) {
    log::debug(kTarget, "STT task completed");
  } else {
    const auto secs = duration_cast<std::chrono::seconds>(options_.stt_wait_timeout).count();
    log::warn(kTarget, "STT task timed out after {}s, using accumulated text so far", secs);
    // Nobody waits for the late task any more: cancel its upload, keep the
    // audio, and tell the user instead of reporting silence.
    if (!run.aborted.load()) {
      run.abandoned.store(true);
      // Keeps process from adding "No speech detected" to the timeout error. If some text had been
      // recognised before the timeout, it is still processed and delivered.
      run.stt_failed.store(true);
      run.cancel.cancel();
      save_failed_run_recording(events_, services_, run);
      events_.emit_all("pipeline:error", fmt::format("STT error: no transcript within {}s", secs));
    }
  }
  // Counted from the stop request, so the selection delay is included as well as the wait.
  const auto stt_ms = duration_cast<milliseconds>(Clock::now() - d.t0).count();
  log::info(kTarget, "[Pipeline Timing] STT finalize: {}ms", stt_ms);
  return stt_ms;
}

std::optional<std::string> PipelineHandle::polish(Stopped& d, const std::string& raw_text, long long& llm_ms) {
  const auto llm_start = Clock::now();
  transition(d.run, PipelineState::Polishing, /*require_live=*/true);
  // The job points into d, which has to outlive the call; process holds it until polishing has
  // returned.
  PolishJob job{&d.settings, &d.target, &d.words, raw_text, d.selection};
  // The callback lets the service ask whether the run was aborted while it works. An empty result
  // makes process stop without output.
  auto polished = services_.polish(job, [run = d.run] { return run->aborted.load(); });
  llm_ms = duration_cast<milliseconds>(Clock::now() - llm_start).count();
  return polished;
}

Status PipelineHandle::deliver_output(const RunPtr& run, const std::string& text, const std::string& app_name,
                                      const ZodConfig& settings) {
  transition(run, PipelineState::Outputting, /*require_live=*/true);
  const auto mode = output::output_mode_from_setting(settings.output_mode);
  const std::string final_text = services_.prepare_output_text(text);
  log::info(kTarget, "Output: mode={}, app='{}', chars={}", output::output_mode_name(mode), app_name,
            unicode::char_count(final_text));
  if (auto out = services_.output_text(mode, app_name, final_text); !out) return out;
  // Sent only when the output succeeded; a failure returns before it.
  events_.emit_all("pipeline:target_zod", app_name);
  return {};
}

void PipelineHandle::record(const Stopped& d, const std::string& raw_text, const std::string& output_text,
                            long long stt_ms, long long llm_ms, bool polished) {
  if (polished) log::info(kTarget, "[Pipeline Timing] LLM polish: {}ms", llm_ms);

  const auto total_ms = duration_cast<milliseconds>(Clock::now() - d.t0).count();
  std::optional<std::int64_t> recording_ms;
  if (auto started = d.run->recording_start.take())
    recording_ms = duration_cast<milliseconds>(Clock::now() - *started).count();
  // The last figure is what remains of the total: 1500 ms with 900 for STT and 400 for the LLM
  // leaves 200.
  log::info(kTarget, "[Pipeline Timing] Total stop(): {}ms (STT: {}ms, LLM: {}ms, Output+Save: {}ms)", total_ms, stt_ms,
            llm_ms, total_ms - (stt_ms + llm_ms));
  events_.emit_all("pipeline:timing", nlohmann::json{{"stt_ms", static_cast<std::uint64_t>(stt_ms)},
                                                     {"llm_ms", static_cast<std::uint64_t>(llm_ms)},
                                                     {"total_ms", static_cast<std::uint64_t>(total_ms)},
                                                     {"recording_ms", recording_ms ? nlohmann::json(*recording_ms)
                                                                                   : nlohmann::json(nullptr)}});

  NewHistoryRow row;
  row.zod_name = d.target.zod_name;
  row.zod_dera = std::string(to_string(d.target.zod_dera));
  row.raw_text = raw_text;
  row.polished_text = output_text;
  row.language = std::nullopt;
  row.duration_ms = recording_ms;
  // A failed save is only logged, since the text has been handled by now, and the dictation still
  // returns to Idle.
  if (auto saved = services_.save_history(row); !saved)
    log::error(kTarget, "Failed to save history: {}", saved.error().what());

  // Refused when the run was aborted or replaced meanwhile, so a newer dictation keeps its state.
  transition(d.run, PipelineState::Idle, /*require_live=*/true);
}

}  // namespace quor
