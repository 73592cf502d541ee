// Pipeline overhead: from the stop request (the hotkey's release) to the text
// handed to the output and the dictation back in Idle, against services that
// answer at once. What remains is the pipeline's own work: the state changes
// and their events, handing the dictation to its processing thread, waking on
// the speech task, the glossary and output steps, timing and history.

#include <benchmark/benchmark.h>

#include <memory>

#include "pipeline/pipeline_handle.h"
#include "support/fake_pipeline_services.h"

namespace {

class NoSleep final : public quor::runtime::Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

// A pipeline over fake services that answer at once.
struct Bench {
  quor::test::FakeServices svc;
  quor::NullEventSink events;
  NoSleep sleeper;
  std::unique_ptr<quor::PipelineHandle> pipeline;

  Bench() {
    quor::PipelineOptions options;
    options.sleeper = &sleeper;
    pipeline = std::make_unique<quor::PipelineHandle>(svc, events, nullptr, options);
  }
};

void BM_StopToOutput(benchmark::State& state) {
  Bench b;
  b.svc.chunks.assign(50, std::string(640, 'a'));  // one second of audio
  for (auto _ : state) {
    state.PauseTiming();
    b.pipeline->start();
    state.ResumeTiming();
    b.pipeline->stop_and_process();
  }
  if (b.svc.outputs().size() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("missing output");
}
BENCHMARK(BM_StopToOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToRecording(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.pipeline->start();
    state.PauseTiming();
    b.pipeline->stop_and_process();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
