// Pipeline overhead against services that answer at once, for a dictation of
// a real size: five seconds of audio and a transcript of one spoken sentence.
//
// BM_StopToOutput: from the stop request (the hotkey's release) to the text
// handed to the output and the dictation back in Idle. What remains is the
// pipeline's own work: the state changes and their events, handing the
// dictation to a worker thread, waking on the speech task, the glossary and
// output steps, timing and history. BM_StartToRecording: from the start
// request to Recording (microphone opened on a worker meanwhile).
//
// The work runs on the pipeline's threads, so CPU time is the whole
// process's; real time is the caller's wait. The level meter sleeps its real
// 50 ms, as in the program. "threads" counts the threads the process gained
// while measuring: dictations are to run on threads that already exist.

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include "pipeline/pipeline_handle.h"

namespace {

using namespace quor;

// One sentence, as a person dictates it (about 5 s of speech).
constexpr std::string_view kSentence =
    "Please send the quarterly report to the finance team by Friday and copy Anna so she can check the numbers.";
constexpr int kChunks = 250;  // 5 s of 20 ms chunks

class Capture final : public CaptureControl {
 public:
  explicit Capture(runtime::Sender<audio::PcmChunk> tx) : tx_(std::move(tx)) {}
  void stop() override { tx_.close(); }
  float level() const override { return 0.25f; }

 private:
  runtime::Sender<audio::PcmChunk> tx_;
};

// Takes the audio and answers with the sentence; keeps nothing.
class Stt final : public stt::SttProvider {
 public:
  Status connect(const stt::SttSessionConfig&) override { return {}; }
  Status send_audio(std::span<const std::uint8_t> pcm) override {
    bytes_ += pcm.size();
    return {};
  }
  Result<std::optional<stt::SttEvent>> receive() override { return std::optional<stt::SttEvent>{}; }
  Result<std::optional<std::string>> disconnect(const stt::ProgressCallback& progress) override {
    if (progress) progress(1, 1);
    if (bytes_ == 0) return std::optional<std::string>{};
    return std::optional<std::string>{std::string(kSentence)};
  }
  std::string name() const override { return "Bench"; }

 private:
  std::size_t bytes_ = 0;
};

// Services that answer at once and only count what they are handed.
class Services final : public PipelineServices {
 public:
  Services() {
    config_.stt_api_key = "key";
    config_.polish_enabled = false;
  }
  std::atomic<long> outputs{0};
  std::atomic<long> rows{0};

  ZodConfig load_config() override { return config_.clone(); }
  TargetZod detect_target_zod() override { return {"kate", "notes.txt - Kate", ZodDera::Code}; }
  std::vector<DictionaryWord> dictionary_words() override { return {{"Grafana", std::nullopt}}; }
  std::optional<std::string> vocabulary_prompt(const std::vector<DictionaryWord>&) override { return "Grafana"; }
  std::string apply_glossary(const std::vector<DictionaryWord>&, std::string_view transcript) override {
    return std::string(transcript);
  }
  Result<OpenedCapture> start_audio_capture(const audio::CaptureConfig&) override {
    auto [tx, rx] = runtime::channel<audio::PcmChunk>();
    for (int i = 0; i < kChunks; ++i) tx.send(audio::PcmChunk(640, 0));
    return OpenedCapture{std::make_unique<Capture>(std::move(tx)), std::move(rx)};
  }
  std::unique_ptr<stt::SttProvider> create_stt_provider(std::string_view) override { return std::make_unique<Stt>(); }
  bool polish_enabled(const ZodConfig&) override { return false; }
  std::optional<std::string> polish(const PolishJob& job, const std::function<bool()>&) override {
    return job.raw_text;
  }
  std::optional<std::string> capture_selected_text(std::string_view) override { return std::nullopt; }
  std::string prepare_output_text(std::string_view text) override { return " " + std::string(text); }
  Status output_text(output::OutputMode, std::string_view, const std::string& text) override {
    if (!text.empty()) ++outputs;
    return {};
  }
  Status save_history(const NewHistoryRow&) override {
    ++rows;
    return {};
  }
  std::optional<std::string> save_failed_recording(std::span<const std::uint8_t>) override { return std::nullopt; }

 private:
  ZodConfig config_;
};

long process_threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stol(line.substr(8));
  return 0;
}

struct Bench {
  Services svc;
  NullEventSink events;
  std::unique_ptr<PipelineHandle> pipeline = std::make_unique<PipelineHandle>(svc, events, nullptr);

  Bench() {
    // Dictations back to back within microseconds overlap more than a
    // person's ever do, and the worker threads grow to that once; measure
    // after it.
    for (int i = 0; i < 200; ++i) {
      pipeline->start();
      pipeline->stop_and_process();
    }
    svc.outputs = 0;
  }
};

void BM_StopToOutput(benchmark::State& state) {
  Bench b;
  const long threads = process_threads();
  for (auto _ : state) {
    state.PauseTiming();
    b.pipeline->start();
    state.ResumeTiming();
    b.pipeline->stop_and_process();
  }
  if (b.svc.outputs.load() != static_cast<long>(state.iterations())) state.SkipWithError("missing output");
  state.counters["threads"] = static_cast<double>(process_threads() - threads);
}
BENCHMARK(BM_StopToOutput)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_StartToRecording(benchmark::State& state) {
  Bench b;
  const long threads = process_threads();
  for (auto _ : state) {
    b.pipeline->start();
    state.PauseTiming();
    if (b.pipeline->state() != PipelineState::Recording) state.SkipWithError("not recording");
    b.pipeline->stop_and_process();
    state.ResumeTiming();
  }
  state.counters["threads"] = static_cast<double>(process_threads() - threads);
}
BENCHMARK(BM_StartToRecording)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
