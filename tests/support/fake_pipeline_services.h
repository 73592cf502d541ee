/*
 * Lets a test run dictations without a microphone or network: FakeServices holds the script
 * fields, hands out FakeCapture and FakeStt objects and keeps copies of what passes through. Words
 * travel as bytes, from the chunk strings into the capture's channel, and FakeStt returns the
 * audio it was sent as the transcript. Audio "hello " and "world" thus becomes "hello world",
 * which the default polish() turns into "Polished: hello world". The records are guarded by mu_,
 * while hooks run without it and may call the locking accessors. Captures and providers refer back
 * to their FakeServices, which must outlive them.
 */
#pragma once
// Fakes of everything the pipeline uses, each scriptable per test: a
// microphone that sends the chunks it was given, a speech provider that
// answers with a transcript built from the audio it received, a chat stage,
// an output that records what it was handed, and the history.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/pipeline_services.h"
#include "runtime/cancel_token.h"

namespace quor::test {

// A gate that blocks callers until opened (or until a cancel token fires).
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(mu_);
    open_ = false;
  }
  // Waits until open; false when `cancel` fired first.
  bool pass(const CancelToken* cancel = nullptr) {
    std::unique_lock lock(mu_);
    CancelRegistration reg;
    // The wait condition reads the token too, but it is evaluated again only when the waiting
    // thread wakes, so cancellation has to notify the condition variable.
    if (cancel) reg = cancel->on_cancel([this] { cv_.notify_all(); });
    cv_.wait(lock, [&] { return open_ || (cancel && cancel->is_cancelled()); });
    // If the gate is open and the token has fired as well, open_ decides and the caller passes.
    return open_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // A new gate lets callers through; a test must call close() before it can hold one back.
  bool open_ = true;
};

class FakeCapture final : public CaptureControl {
 public:
  FakeCapture(runtime::Sender<audio::PcmChunk> tx, std::atomic<int>& live) : tx_(std::move(tx)), live_(live) {
    ++live_;
  }
  ~FakeCapture() override { stop(); }
  void stop() override {
    std::lock_guard lock(mu_);
    // An explicit stop() and the destructor both come here. The flag lets only the first close the
    // sender and lower the counter, so stopping and then destroying a capture counts once.
    if (!stopped_) {
      stopped_ = true;
      tx_.close();
      --live_;
    }
  }
  float level() const override { return 0.25f; }

 private:
  std::mutex mu_;
  runtime::Sender<audio::PcmChunk> tx_;
  std::atomic<int>& live_;
  bool stopped_ = false;
};

// Transcript of a fake recording: the audio bytes read as text, so each
// dictation's words travel inside its own audio.
class FakeStt final : public stt::SttProvider {
 public:
  struct Script {
    Status connect_result;
    std::vector<stt::SttEvent> events;  // returned by receive(), one per chunk
    std::optional<Error> disconnect_error;
    std::function<void(const CancelToken&)> on_disconnect;  // may block
  };
  FakeStt(Script script, std::function<void(const stt::SttSessionConfig&)> on_connect)
      : script_(std::move(script)), on_connect_(std::move(on_connect)) {}

  Status connect(const stt::SttSessionConfig& config) override {
    // Reported before the result is returned, so a session whose connect is scripted to fail is
    // still recorded. The callback is called without a null check and must be set.
    on_connect_(config);
    if (config.cancel) cancel_ = *config.cancel;
    return script_.connect_result;
  }
  Status send_audio(std::span<const std::uint8_t> pcm) override {
    audio_.append(pcm.begin(), pcm.end());
    return {};
  }
  Result<std::optional<stt::SttEvent>> receive() override {
    // Each call hands out the next scripted event; once they run out, the answer is an empty
    // optional, not an error.
    if (next_event_ < script_.events.size()) return script_.events[next_event_++];
    return std::optional<stt::SttEvent>{};
  }
  Result<std::optional<std::string>> disconnect(const stt::ProgressCallback& progress) override {
    if (progress) progress(0, 1);
    if (script_.on_disconnect) script_.on_disconnect(cancel_);
    // Checked after on_disconnect, which may block until a test cancels. Cancellation wins over a
    // scripted disconnect_error, and in both cases progress stops at 0 of 1.
    if (cancel_.is_cancelled()) return fail("request cancelled");
    if (script_.disconnect_error) return fail(*script_.disconnect_error);
    if (progress) progress(1, 1);
    // A session that received no audio yields no transcript at all, as distinct from an empty
    // string.
    if (audio_.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{audio_};
  }
  std::string name() const override { return "Fake Whisper"; }

 private:
  Script script_;
  CancelToken cancel_;
  std::function<void(const stt::SttSessionConfig&)> on_connect_;
  std::string audio_;
  std::size_t next_event_ = 0;
};

class FakeServices final : public PipelineServices {
 public:
  FakeServices() {
    config.stt_api_key = "key";
    // Polishing is opt-in. Because the speech key is already set, a test only has to turn this
    // flag on for polish_enabled() to answer true.
    config.polish_enabled = false;
  }

  // --- script ------------------------------------------------------------
  ZodConfig config;
  TargetZod target{"kate", "notes.txt - Kate", ZodDera::Code};
  std::vector<DictionaryWord> words{{"Grafana", std::nullopt}};
  std::optional<std::string> prompt = "Grafana";
  // Audio chunks the microphone delivers as soon as it opens.
  std::vector<std::string> chunks{"hello ", "world"};
  // When set, gives each opened capture its own chunks instead.
  std::function<std::vector<std::string>()> make_chunks;
  std::optional<Error> capture_error;
  std::function<void()> on_capture_open;  // runs before the capture opens
  FakeStt::Script stt;
  std::function<std::optional<std::string>(const PolishJob&)> polish_fn;  // nullopt: aborted
  std::optional<std::string> selection;
  std::optional<Error> output_error;
  std::function<void(const std::string&)> on_output;
  std::optional<Error> history_error;

  // --- records -----------------------------------------------------------
  struct Output {
    output::OutputMode mode;
    std::string text;
  };
  std::vector<Output> outputs() const {
    std::lock_guard l(mu_);
    return outputs_;
  }
  std::vector<NewHistoryRow> history() const {
    std::lock_guard l(mu_);
    return history_;
  }
  std::vector<std::string> saved_recordings() const {
    std::lock_guard l(mu_);
    return saved_;
  }
  std::vector<stt::SttSessionConfig> sessions() const {
    std::lock_guard l(mu_);
    return sessions_;
  }
  int selection_captures() const { return selection_captures_.load(); }
  int live_captures() const { return live_captures_.load(); }
  struct PolishCall {
    std::string raw_text;
    std::optional<std::string> selection;
  };
  std::vector<PolishCall> polish_calls() const {
    std::lock_guard l(mu_);
    return polish_calls_;
  }

  // --- PipelineServices ----------------------------------------------------
  ZodConfig load_config() override {
    std::lock_guard l(mu_);
    return config;
  }
  TargetZod detect_target_zod() override {
    std::lock_guard l(mu_);
    return target;
  }
  std::vector<DictionaryWord> dictionary_words() override {
    std::lock_guard l(mu_);
    return words;
  }
  std::optional<std::string> vocabulary_prompt(const std::vector<DictionaryWord>&) override { return prompt; }
  std::string apply_glossary(const std::vector<DictionaryWord>&, std::string_view transcript) override {
    return std::string(transcript);
  }

  Result<OpenedCapture> start_audio_capture(const audio::CaptureConfig& cfg) override {
    // Runs ahead of the checks below, so the hook also fires for an opening that then fails.
    if (on_capture_open) on_capture_open();
    // A wrong format is reported ahead of any scripted capture_error. The accepted one works out
    // at 16000 * 20 / 1000 = 320 samples per chunk, but the scripted chunks are text and need not
    // have that length.
    if (cfg.sample_rate != 16000 || cfg.chunk_ms != 20 || cfg.channels != 1) return fail("bad capture config");
    if (capture_error) return fail(*capture_error);
    auto [tx, rx] = runtime::channel<audio::PcmChunk>();
    std::vector<std::string> to_send;
    if (make_chunks) {
      to_send = make_chunks();
    } else {
      std::lock_guard l(mu_);
      to_send = chunks;
    }
    // All audio is queued before the caller gets the receiver. The sender then moves into the
    // capture, so the channel is not closed here but by the capture's stop().
    for (auto& c : to_send) tx.send(audio::PcmChunk(c.begin(), c.end()));
    return OpenedCapture{std::make_unique<FakeCapture>(std::move(tx), live_captures_), std::move(rx)};
  }

  std::unique_ptr<stt::SttProvider> create_stt_provider(std::string_view) override {
    // Each provider gets its own copy of the script, so it replays the events from the first one,
    // and later changes to stt affect only providers created afterwards.
    FakeStt::Script script;
    {
      std::lock_guard l(mu_);
      script = stt;
    }
    return std::make_unique<FakeStt>(std::move(script), [this](const stt::SttSessionConfig& s) {
      // Runs at connect(), not at creation: a provider that is never connected leaves no entry in
      // sessions().
      std::lock_guard l(mu_);
      sessions_.push_back(s);
    });
  }

  bool polish_enabled(const ZodConfig& c) override {
    // Either key is enough. With the flag on, an empty llm_api_key and stt_api_key "key" give
    // true; with both empty the result is false.
    return c.polish_enabled && !(c.llm_api_key.empty() && c.stt_api_key.empty());
  }
  std::optional<std::string> polish(const PolishJob& job, const std::function<bool()>& aborted) override {
    {
      std::lock_guard l(mu_);
      polish_calls_.push_back({job.raw_text, job.selection});
    }
    // The call is already recorded and the lock released, so polish_fn may block or inspect
    // polish_calls().
    std::optional<std::string> text =
        polish_fn ? polish_fn(job) : std::optional<std::string>("Polished: " + job.raw_text);
    // Asked only after the text is made, so an abort during polish_fn discards its result. Without
    // an abort, an empty optional from polish_fn falls back to the raw text.
    if (aborted()) return std::nullopt;
    return text ? text : std::optional<std::string>(job.raw_text);
  }

  std::optional<std::string> capture_selected_text(std::string_view) override {
    // Counts attempts, including those that find no selection.
    ++selection_captures_;
    std::lock_guard l(mu_);
    return selection;
  }
  // The leading space shows in outputs() whether a text went through this step: "hello" becomes "
  // hello".
  std::string prepare_output_text(std::string_view text) override { return " " + std::string(text); }
  Status output_text(output::OutputMode mode, std::string_view, const std::string& text) override {
    if (on_output) on_output(text);
    std::lock_guard l(mu_);
    // Recorded before the scripted error is returned, so outputs() includes failed attempts. The
    // on_output hook has already run by then.
    outputs_.push_back({mode, text});
    if (output_error) return fail(*output_error);
    return {};
  }
  Status save_history(const NewHistoryRow& row) override {
    std::lock_guard l(mu_);
    // Unlike output_text(), a failure leaves no record: history() holds only rows that were
    // accepted.
    if (history_error) return fail(*history_error);
    history_.push_back(row);
    return {};
  }
  std::optional<std::string> save_failed_recording(std::span<const std::uint8_t> pcm) override {
    std::lock_guard l(mu_);
    saved_.emplace_back(pcm.begin(), pcm.end());
    // Numbered after the append, so the first path is "/rec/rec_1.wav". No file is written; the
    // bytes are kept for saved_recordings().
    return "/rec/rec_" + std::to_string(saved_.size()) + ".wav";
  }

 private:
  mutable std::mutex mu_;
  std::vector<Output> outputs_;
  std::vector<NewHistoryRow> history_;
  std::vector<std::string> saved_;
  std::vector<stt::SttSessionConfig> sessions_;
  std::vector<PolishCall> polish_calls_;
  std::atomic<int> selection_captures_{0};
  std::atomic<int> live_captures_{0};
};

}  // namespace quor::test
