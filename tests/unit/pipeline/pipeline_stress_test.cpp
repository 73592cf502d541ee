// Thousands of random presses, releases, toggles, commands and aborts from
// several threads against fake services with jittery timing: the pipeline
// must always come back to Idle, deliver each dictation's own text at most
// once, never mix two dictations, and leave no microphone open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <thread>

#include "support/fake_pipeline_services.h"
#include "pipeline/pipeline_handle.h"
#include "support/recording_event_sink.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

class JitterSleeper final : public runtime::Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds) override { std::this_thread::sleep_for(200us); }
};

void jitter(std::mt19937& rng, int max_us) {
  std::uniform_int_distribution<int> d(0, max_us);
  std::this_thread::sleep_for(std::chrono::microseconds(d(rng)));
}

TEST(PipelineStressTest, RandomRequestsAlwaysEndIdleWithoutMixingDictations) {
  test::FakeServices svc;
  test::RecordingEventSink events;
  JitterSleeper sleeper;
  std::atomic<int> next_id{0};
  svc.make_chunks = [&] { return std::vector<std::string>{"d" + std::to_string(next_id++)}; };
  svc.config.polish_enabled = true;
  svc.config.selected_text_enabled = true;
  std::mutex rng_mu;
  std::mt19937 service_rng(7);
  auto service_jitter = [&](int max_us) {
    int us;
    {
      std::lock_guard l(rng_mu);
      us = std::uniform_int_distribution<int>(0, max_us)(service_rng);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  };
  svc.stt.on_disconnect = [&](const CancelToken&) { service_jitter(800); };
  svc.polish_fn = [&](const PolishJob& job) -> std::optional<std::string> {
    service_jitter(300);
    return job.raw_text;  // unchanged, so the output names its dictation
  };

  PipelineOptions options;
  options.stt_wait_timeout = 50ms;
  options.sleeper = &sleeper;
  auto pipeline = std::make_unique<PipelineHandle>(svc, events, nullptr, options);

  auto worker = [&](unsigned seed, int ops) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int i = 0; i < ops; ++i) {
      int p = pick(rng);
      if (p < 30)
        pipeline->submit_hotkey_pressed("hold");
      else if (p < 60)
        pipeline->submit_hotkey_released("hold");
      else if (p < 70)
        pipeline->submit_hotkey_pressed("toggle");
      else if (p < 78)
        pipeline->submit_toggle_recording();
      else if (p < 88)
        pipeline->abort();
      else if (p < 93)
        pipeline->start();
      else
        pipeline->stop_and_process();
      jitter(rng, 1500);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 3; ++t) threads.emplace_back(worker, 100 + t, 700);
  for (auto& t : threads) t.join();

  pipeline->stop_and_process();  // a press may have been the last request
  pipeline->wait_until_quiet();
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);
  EXPECT_EQ(svc.live_captures(), 0);
  pipeline.reset();  // joins every thread of every dictation
  EXPECT_EQ(svc.live_captures(), 0);

  const std::regex one_dictation(" d([0-9]+)");
  std::set<int> seen;
  for (auto& o : svc.outputs()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(o.text, m, one_dictation)) << "mixed text: '" << o.text << "'";
    EXPECT_TRUE(seen.insert(std::stoi(m[1])).second) << "delivered twice: " << o.text;
  }
  EXPECT_EQ(svc.history().size(), svc.outputs().size());
  for (auto& row : svc.history()) EXPECT_TRUE(std::regex_match(row.raw_text, std::regex("d[0-9]+")));
  EXPECT_GE(svc.outputs().size(), 10u);  // the run did dictate, not only abort
  EXPECT_GE(next_id.load(), 50);
}

}  // namespace
}  // namespace quor
