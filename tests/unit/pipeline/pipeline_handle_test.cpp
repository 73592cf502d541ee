#include "pipeline/pipeline_handle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "support/eventually.h"
#include "support/fake_pipeline_services.h"
#include "support/fake_sleeper.h"
#include "support/log_capture.h"
#include "support/recording_event_sink.h"

namespace quor {
namespace {

using test::Gate;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class FakeTray final : public TrayPresence {
 public:
  void set_tooltip(std::string text) override {
    std::lock_guard l(mu_);
    tooltips.push_back(std::move(text));
  }
  void refresh_menu() override { ++refreshes; }
  std::vector<std::string> tooltips_copy() const {
    std::lock_guard l(mu_);
    return tooltips;
  }
  std::vector<std::string> tooltips;
  std::atomic<int> refreshes{0};

 private:
  mutable std::mutex mu_;
};

// Records the pauses; the level meter's 50 ms become 1 ms so a recording
// dictation does not spin, and move `clock` (when set) by the full 50 ms.
class TestSleeper final : public runtime::Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds d) override {
    if (d == 50ms) {
      if (auto* g = hold.load()) g->pass();
      if (auto* c = clock.load()) c->advance(d);
      std::this_thread::sleep_for(1ms);
      return;
    }
    recorded.sleep_for(d);
  }
  test::FakeSleeper recorded;
  std::atomic<test::FakeClock*> clock{nullptr};
  std::atomic<Gate*> hold{nullptr};  // the level meter's pauses wait for it
};

class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() { make_pipeline(); }

  void make_pipeline(std::chrono::milliseconds stt_wait = 5s, const runtime::Clock* clock = nullptr) {
    pipeline.reset();
    PipelineOptions options;
    options.stt_wait_timeout = stt_wait;
    options.sleeper = &sleeper;
    options.clock = clock;
    pipeline = std::make_unique<PipelineHandle>(svc, events, &tray, options);
  }

  // Events as "name payload", without the level meter and upload progress.
  std::vector<std::string> trace() const {
    std::vector<std::string> out;
    for (auto& e : events.events()) {
      if (e.name == "audio:volume" || e.name == "stt:chunk_progress") continue;
      out.push_back(e.name + " " + e.payload.dump());
    }
    return out;
  }
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (auto& e : events.named("pipeline:state")) out.push_back(e.payload.get<std::string>());
    return out;
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (auto& e : events.named("pipeline:error")) out.push_back(e.payload.get<std::string>());
    return out;
  }
  std::vector<std::string> output_texts() const {
    std::vector<std::string> out;
    for (auto& o : svc.outputs()) out.push_back(o.text);
    return out;
  }
  void dictate() {
    pipeline->start();
    pipeline->stop_and_process();
  }

  test::LogCapture logs;
  test::FakeServices svc;
  test::RecordingEventSink events;
  FakeTray tray;
  TestSleeper sleeper;
  std::unique_ptr<PipelineHandle> pipeline;
};

TEST_F(PipelineTest, DictationRunsThroughEveryStateAndStoresOneRow) {
  pipeline->start();
  EXPECT_EQ(pipeline->state(), PipelineState::Recording);
  EXPECT_EQ(svc.live_captures(), 1);
  pipeline->stop_and_process();

  EXPECT_EQ(pipeline->state(), PipelineState::Idle);
  EXPECT_EQ(svc.live_captures(), 0);
  EXPECT_THAT(trace(), ElementsAre("pipeline:state \"preparing\"", "pipeline:state \"recording\"",
                                   "pipeline:state \"transcribing\"", "stt:final \"hello world\"",
                                   "pipeline:state \"outputting\"", "pipeline:target_zod \"kate\"",
                                   ::testing::StartsWith("pipeline:timing {"), "pipeline:state \"idle\""));
  EXPECT_THAT(tray.tooltips_copy(),
              ElementsAre("Quor Dive \u2014 Preparing microphone...", "Quor Dive \u2014 Recording...",
                          "Quor Dive \u2014 Transcribing...", "Quor Dive \u2014 Outputting...", "Quor Dive"));
  EXPECT_EQ(tray.refreshes.load(), 5);

  auto timing = events.named("pipeline:timing").at(0).payload;
  EXPECT_EQ(timing["llm_ms"], 0);
  EXPECT_TRUE(timing["stt_ms"].is_number_unsigned());
  EXPECT_TRUE(timing["total_ms"].is_number_unsigned());
  EXPECT_TRUE(timing["recording_ms"].is_number_integer());

  ASSERT_EQ(svc.outputs().size(), 1u);
  EXPECT_EQ(svc.outputs()[0].mode, output::OutputMode::Keyboard);
  EXPECT_EQ(svc.outputs()[0].text, " hello world");

  auto rows = svc.history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].zod_name, "kate");
  EXPECT_EQ(rows[0].zod_dera, "Code");
  EXPECT_EQ(rows[0].raw_text, "hello world");
  EXPECT_EQ(rows[0].polished_text, "hello world");
  EXPECT_EQ(rows[0].language, std::nullopt);
  EXPECT_TRUE(rows[0].duration_ms.has_value());

  ASSERT_EQ(svc.sessions().size(), 1u);
  EXPECT_EQ(svc.sessions()[0].api_key, "key");
  EXPECT_EQ(svc.sessions()[0].language, std::nullopt);  // "multi"
  EXPECT_EQ(svc.sessions()[0].prompt, "Grafana");
  EXPECT_EQ(svc.sessions()[0].sample_rate, 16000u);

  EXPECT_TRUE(logs.contains("[Pipeline Timing] prep: config "));
  EXPECT_TRUE(logs.contains("[Pipeline Timing] audio device open: "));
  EXPECT_TRUE(logs.contains("Selected text result: len=0"));
  EXPECT_TRUE(logs.contains("[Pipeline Timing] STT finalize: "));
  EXPECT_TRUE(logs.contains("Output: mode=Keyboard, app='kate', chars=12"));
  EXPECT_TRUE(logs.contains("[Pipeline Timing] Total stop(): "));
  EXPECT_FALSE(logs.contains("LLM polish"));
  EXPECT_TRUE(sleeper.recorded.sleeps().empty());  // no selection pause
}

TEST_F(PipelineTest, LanguageOtherThanMultiGoesToTheSession) {
  for (const char* lang : {"Multi", "ru"}) {
    svc.config.stt_language = lang;
    dictate();
    EXPECT_EQ(svc.sessions().back().language, std::optional<std::string>(lang));
  }
}

TEST_F(PipelineTest, PolishingPassesThroughPolishingState) {
  svc.config.polish_enabled = true;
  svc.config.output_mode = "clipboard";
  dictate();
  EXPECT_THAT(states(), ElementsAre("preparing", "recording", "transcribing", "polishing", "outputting", "idle"));
  ASSERT_EQ(svc.outputs().size(), 1u);
  EXPECT_EQ(svc.outputs()[0].mode, output::OutputMode::Clipboard);
  EXPECT_EQ(svc.outputs()[0].text, " Polished: hello world");
  EXPECT_EQ(svc.history().at(0).raw_text, "hello world");
  EXPECT_EQ(svc.history().at(0).polished_text, "Polished: hello world");
  EXPECT_TRUE(logs.contains("[Pipeline Timing] LLM polish: "));
  EXPECT_TRUE(logs.contains("Output: mode=Clipboard"));
}

TEST_F(PipelineTest, SelectedTextIsCapturedAfterAPauseAndGoesToPolishing) {
  svc.config.polish_enabled = true;
  svc.config.selected_text_enabled = true;
  svc.selection = "some selected text";
  dictate();
  EXPECT_EQ(svc.selection_captures(), 1);
  EXPECT_THAT(sleeper.recorded.sleeps(), ElementsAre(60ms));
  EXPECT_TRUE(logs.contains("Selected text result: len=18"));
  ASSERT_EQ(svc.polish_calls().size(), 1u);
  EXPECT_EQ(svc.polish_calls()[0].selection, "some selected text");
}

struct StartFailure {
  const char* name;
  std::function<void(test::FakeServices&)> setup;
  const char* error_event;
  const char* log_line;  // empty: none expected
};

TEST_F(PipelineTest, StartFailuresReportTheErrorThenIdle) {
  const StartFailure cases[] = {
      {"empty key", [](auto& s) { s.config.stt_api_key = ""; },
       "STT API key is not configured. Please set it in Settings \u2192 Speech Recognition.", ""},
      {"connect", [](auto& s) { s.stt.connect_result = fail("Fake Whisper API key is empty"); },
       "STT connection failed: Fake Whisper API key is empty", "STT connect failed: Fake Whisper API key is empty"},
      {"no microphone", [](auto& s) { s.capture_error = Error("No input device available"); },
       "Audio capture failed: No input device available", "Audio capture failed: No input device available"},
      {"timeout", [](auto& s) { s.capture_error = Error(ErrorKind::Timeout, "AUDIO_START_TIMEOUT"); },
       "AUDIO_START_TIMEOUT", "Audio capture failed: AUDIO_START_TIMEOUT"},
      {"timeout in context",
       [](auto& s) { s.capture_error = Error(ErrorKind::Timeout, "AUDIO_START_TIMEOUT").context("microphone"); },
       "AUDIO_START_TIMEOUT", "Audio capture failed: microphone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svc.config.stt_api_key = "key";
    svc.stt = {};
    svc.capture_error.reset();
    c.setup(svc);
    events.clear();
    logs.clear();
    pipeline->start();
    EXPECT_THAT(trace(),
                ElementsAre("pipeline:state \"preparing\"", "pipeline:error " + nlohmann::json(c.error_event).dump(),
                            "pipeline:state \"idle\""));
    EXPECT_EQ(pipeline->state(), PipelineState::Idle);
    EXPECT_EQ(svc.live_captures(), 0);  // an opened microphone was closed again
    if (*c.log_line) {
      EXPECT_TRUE(logs.contains(c.log_line));
    }
    pipeline->stop_and_process();  // nothing to stop
    EXPECT_EQ(events.named("pipeline:state").size(), 2u);
  }
}

TEST_F(PipelineTest, BlankKeyIsNotEmpty) {
  svc.config.stt_api_key = "   ";
  dictate();
  EXPECT_EQ(svc.outputs().size(), 1u);
}

TEST_F(PipelineTest, StartOutsideIdleAndStopOutsideRecordingDoNothing) {
  pipeline->stop_and_process();  // Idle
  EXPECT_TRUE(events.events().empty());
  pipeline->start();
  events.clear();
  pipeline->start();  // Recording
  EXPECT_TRUE(trace().empty());
  EXPECT_EQ(pipeline->state(), PipelineState::Recording);

  // Transcribing: the speech task is held, so start and stop find the
  // dictation under way.
  Gate gate;
  gate.close();
  std::atomic<bool> uploading{false};
  svc.stt.on_disconnect = [&](const CancelToken&) {
    uploading = true;
    gate.pass();
  };
  pipeline->abort();
  pipeline->start();
  std::thread stopper([&] { pipeline->stop_and_process(); });
  // Once the speech task is held in its upload, the stop has announced
  // Transcribing and waits: nothing else happens until the gate opens.
  if (!test::eventually([&] { return uploading.load(); })) {
    gate.open();
    pipeline->abort();
    stopper.join();
    FAIL() << "the speech task never began its upload";
  }
  ASSERT_EQ(pipeline->state(), PipelineState::Transcribing);
  auto before = trace().size();
  pipeline->start();
  pipeline->submit_toggle_recording();
  pipeline->submit_hotkey_pressed("toggle");  // stop, which acts only in Recording
  pipeline->stop_and_process();
  EXPECT_EQ(trace().size(), before);
  EXPECT_EQ(pipeline->state(), PipelineState::Transcribing);
  gate.open();
  stopper.join();
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);
}

TEST_F(PipelineTest, EmptyTranscriptReportsNoSpeech) {
  svc.chunks = {};
  dictate();
  EXPECT_THAT(errors(), ElementsAre("No speech detected. Please try again."));
  EXPECT_THAT(states(), ElementsAre("preparing", "recording", "transcribing", "idle"));
  EXPECT_TRUE(svc.history().empty());
  EXPECT_TRUE(svc.outputs().empty());
  EXPECT_TRUE(logs.contains("Empty transcript, reporting 'no speech detected'"));

  svc.chunks = {"  \n "};  // white space only
  dictate();
  EXPECT_EQ(errors().size(), 2u);
  EXPECT_TRUE(svc.history().empty());
}

struct SttFailure {
  const char* name;
  std::optional<Error> disconnect_error;
  std::vector<stt::SttEvent> events;
  const char* error_event;
  const char* log_line;
  const char* saved;  // the audio received before the failure
};

TEST_F(PipelineTest, RecognitionErrorsAreReportedOnceAndTheRecordingSaved) {
  const SttFailure cases[] = {
      {"auth",
       Error(ErrorKind::Auth, "STT_AUTH_ERROR"),
       {},
       "STT_AUTH_ERROR",
       "STT disconnect error: STT_AUTH_ERROR",
       "hello world"},
      {"auth in context",
       Error(ErrorKind::Auth, "STT_AUTH_ERROR").context("chunk 1 of 1"),
       {},
       "STT_AUTH_ERROR",
       "STT disconnect error: chunk 1 of 1",
       "hello world"},
      {"rate",
       Error(ErrorKind::RateLimited, "STT_RATE_LIMIT"),
       {},
       "STT_RATE_LIMIT",
       "STT disconnect error: STT_RATE_LIMIT",
       "hello world"},
      {"server",
       Error("Fake Whisper error (500 Internal Server Error): oops"),
       {},
       "STT error: Fake Whisper error (500 Internal Server Error): oops",
       "STT disconnect error: Fake Whisper",
       "hello world"},
      {"event",
       std::nullopt,
       {stt::event::Error{"bad audio"}},
       "STT error: bad audio",
       "STT error: bad audio",
       "hello "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svc.stt = {};
    svc.stt.disconnect_error = c.disconnect_error;
    svc.stt.events = c.events;
    events.clear();
    logs.clear();
    dictate();
    EXPECT_THAT(errors(), ElementsAre(c.error_event));
    EXPECT_TRUE(logs.contains(c.log_line));
    EXPECT_TRUE(logs.contains("Empty transcript after STT failure \u2014 keeping the real error"));
    EXPECT_FALSE(logs.contains("no speech detected"));
    EXPECT_EQ(svc.saved_recordings().back(), c.saved);
    ASSERT_EQ(events.named("audio:saved").size(), 1u);
    EXPECT_TRUE(logs.contains("Saved failed recording to /rec/rec_"));
    EXPECT_EQ(states().back(), "idle");
    EXPECT_TRUE(svc.outputs().empty());
  }
  EXPECT_TRUE(svc.history().empty());
}

TEST_F(PipelineTest, FinalEventsAndTranscriptAccumulate) {
  svc.stt.events = {stt::event::Final{"a"}, stt::event::Partial{"p"}, stt::event::SpeechStarted{}};
  svc.chunks = {"x", "y", "c"};
  // One event per chunk: Final "a", Partial "p", an ignored one; then the
  // transcript "xyc" comes from the upload.
  dictate();
  std::vector<std::string> finals;
  for (auto& e : events.named("stt:final")) finals.push_back(e.payload.get<std::string>());
  EXPECT_THAT(finals, ElementsAre("a ", "a xyc"));
  EXPECT_EQ(events.named("stt:partial").at(0).payload, "p");
  EXPECT_EQ(svc.history().at(0).raw_text, "a xyc");
}

TEST_F(PipelineTest, OutputFailureStillStoresTheRow) {
  svc.output_error = Error("Failed to type text: no display");
  dictate();
  EXPECT_THAT(errors(), ElementsAre("Output failed: Failed to type text: no display"));
  EXPECT_TRUE(logs.contains("Output failed: Failed to type text: no display"));
  EXPECT_TRUE(events.named("pipeline:target_zod").empty());
  EXPECT_EQ(events.named("pipeline:timing").size(), 1u);
  ASSERT_EQ(svc.history().size(), 1u);
  EXPECT_EQ(svc.history()[0].polished_text, "hello world");
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);
}

TEST_F(PipelineTest, HistoryFailureIsLoggedOnly) {
  svc.history_error = Error("database is locked");
  dictate();
  EXPECT_TRUE(logs.contains("Failed to save history: database is locked"));
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(states().back(), "idle");
}

TEST_F(PipelineTest, RecognitionWaitTimeoutSavesTheAudioAndReportsAnError) {
  make_pipeline(20ms);
  Gate gate;
  gate.close();
  std::atomic<bool> cancelled{false};
  svc.stt.on_disconnect = [&](const CancelToken& cancel) {
    gate.pass(&cancel);
    cancelled = cancel.is_cancelled();
  };
  dictate();
  EXPECT_TRUE(logs.contains("STT task timed out after 0s, using accumulated text so far"));
  EXPECT_THAT(errors(), ElementsAre(HasSubstr("STT error: ")));
  EXPECT_FALSE(logs.contains("no speech detected"));
  EXPECT_THAT(svc.saved_recordings(), ElementsAre("hello world"));
  EXPECT_EQ(events.named("audio:saved").size(), 1u);
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);

  // The late task was cancelled and stays silent.
  auto before = events.events().size();
  pipeline.reset();
  EXPECT_TRUE(cancelled.load());
  EXPECT_EQ(events.events().size(), before);
  EXPECT_EQ(svc.saved_recordings().size(), 1u);
}

// --- abort -------------------------------------------------------------------

TEST_F(PipelineTest, AbortWhileIdle) {
  pipeline->abort();
  EXPECT_TRUE(logs.contains("Pipeline abort requested (current state: Idle)"));
  EXPECT_THAT(trace(), ElementsAre("pipeline:state \"idle\""));
  EXPECT_THAT(tray.tooltips_copy(), ElementsAre("Quor Dive"));
  EXPECT_EQ(tray.refreshes.load(), 1);
  dictate();  // the next start proceeds
  EXPECT_EQ(svc.outputs().size(), 1u);
}

TEST_F(PipelineTest, AbortWhilePreparingDiscardsTheCapture) {
  svc.on_capture_open = [&] { pipeline->abort(); };
  pipeline->start();
  EXPECT_TRUE(logs.contains("Pipeline abort requested (current state: Preparing)"));
  EXPECT_TRUE(logs.contains("Pipeline aborted during setup, discarding audio capture"));
  EXPECT_THAT(states(), ElementsAre("preparing", "idle", "idle"));
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(svc.live_captures(), 0);
  svc.on_capture_open = nullptr;
  dictate();
  EXPECT_EQ(svc.outputs().size(), 1u);
}

TEST_F(PipelineTest, AbortWhileRecordingStopsTheCaptureAndStoresNothing) {
  pipeline->start();
  pipeline->abort();
  EXPECT_TRUE(logs.contains("Pipeline abort requested (current state: Recording)"));
  EXPECT_EQ(svc.live_captures(), 0);
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);
  pipeline->stop_and_process();  // finds Idle
  pipeline->wait_until_quiet();
  EXPECT_THAT(states(), ElementsAre("preparing", "recording", "idle"));
  EXPECT_TRUE(svc.outputs().empty());
  EXPECT_TRUE(svc.history().empty());
}

TEST_F(PipelineTest, AbortWhileTranscribingCancelsTheUpload) {
  std::atomic<bool> cancelled{false};
  svc.stt.on_disconnect = [&](const CancelToken& cancel) {
    Gate never;
    never.close();
    pipeline->abort();
    never.pass(&cancel);  // returns once the abort cancelled the upload
    cancelled = true;
  };
  dictate();
  // The stop ends on the abort; the upload's own thread sees the cancel a
  // moment later.
  EXPECT_TRUE(test::eventually([&] { return cancelled.load(); }));
  EXPECT_TRUE(logs.contains("Pipeline abort requested (current state: Transcribing)"));
  EXPECT_TRUE(logs.contains("Pipeline aborted after STT wait, skipping LLM and output"));
  EXPECT_THAT(states(), ElementsAre("preparing", "recording", "transcribing", "idle"));
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(svc.saved_recordings().empty());
  EXPECT_TRUE(svc.outputs().empty());
  EXPECT_TRUE(svc.history().empty());
}

TEST_F(PipelineTest, AbortWhilePolishingEndsWithoutOutput) {
  svc.config.polish_enabled = true;
  svc.polish_fn = [&](const PolishJob&) {
    pipeline->abort();
    return std::optional<std::string>("late answer");
  };
  dictate();
  EXPECT_TRUE(logs.contains("Pipeline abort requested (current state: Polishing)"));
  EXPECT_THAT(states(), ElementsAre("preparing", "recording", "transcribing", "polishing", "idle"));
  EXPECT_TRUE(svc.outputs().empty());
  EXPECT_TRUE(svc.history().empty());
}

TEST_F(PipelineTest, AbortWhileOutputtingLeavesTheStateToTheAbort) {
  svc.on_output = [&](const std::string&) { pipeline->abort(); };
  dictate();
  EXPECT_TRUE(logs.contains("Pipeline abort requested (current state: Outputting)"));
  // The text was already on its way; the stop does not move the state again.
  EXPECT_THAT(states(), ElementsAre("preparing", "recording", "transcribing", "outputting", "idle"));
  EXPECT_EQ(svc.outputs().size(), 1u);
}

TEST_F(PipelineTest, LateSpeechTaskNeverWritesIntoTheNextDictation) {
  Gate first_upload;
  first_upload.close();
  std::atomic<int> uploads{0};
  svc.stt.on_disconnect = [&](const CancelToken&) {
    if (uploads++ == 0) first_upload.pass();  // ignores the cancel: a stuck transfer
  };
  svc.chunks = {"first"};
  pipeline->start();
  std::thread stopper([&] { pipeline->stop_and_process(); });
  if (!test::eventually([&] { return uploads.load() > 0; })) {
    first_upload.open();
    pipeline->abort();
    stopper.join();
    FAIL() << "the first upload never began";
  }
  pipeline->abort();
  stopper.join();

  svc.chunks = {"second"};
  dictate();
  first_upload.open();
  pipeline->wait_until_quiet();
  pipeline.reset();

  EXPECT_THAT(output_texts(), ElementsAre(" second"));
  ASSERT_EQ(svc.history().size(), 1u);
  EXPECT_EQ(svc.history()[0].raw_text, "second");
  for (auto& e : events.named("stt:final")) EXPECT_EQ(e.payload, "second");
}

// --- requests in arrival order -----------------------------------------------

TEST_F(PipelineTest, QuickTapInHoldModeNeverLeavesARecordingRunning) {
  for (int i = 0; i < 20; ++i) {
    pipeline->submit_hotkey_pressed("hold");
    pipeline->submit_hotkey_released("hold");
    pipeline->wait_until_quiet();
    ASSERT_EQ(pipeline->state(), PipelineState::Idle);
  }
  EXPECT_EQ(svc.outputs().size(), 20u);
  EXPECT_EQ(svc.live_captures(), 0);
}

TEST_F(PipelineTest, ToggleModeAndTrayItem) {
  pipeline->submit_hotkey_pressed("toggle");
  pipeline->submit_hotkey_released("toggle");  // ignored in toggle mode
  pipeline->wait_until_quiet();
  EXPECT_EQ(pipeline->state(), PipelineState::Recording);
  pipeline->submit_hotkey_pressed("toggle");
  pipeline->wait_until_quiet();
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);

  pipeline->submit_toggle_recording();
  pipeline->wait_until_quiet();
  EXPECT_EQ(pipeline->state(), PipelineState::Recording);
  pipeline->submit_toggle_recording();
  pipeline->wait_until_quiet();
  EXPECT_EQ(pipeline->state(), PipelineState::Idle);
  EXPECT_EQ(svc.outputs().size(), 2u);
}

TEST_F(PipelineTest, LevelMeterRunsWhileRecording) {
  pipeline->start();
  ASSERT_TRUE(test::eventually([&] { return events.named("audio:volume").size() >= 3; }))
      << "the level meter sent fewer than three readings";
  pipeline->stop_and_process();
  EXPECT_FLOAT_EQ(events.named("audio:volume").at(0).payload.get<float>(), 0.25f);
  auto count = events.named("audio:volume").size();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(events.named("audio:volume").size(), count);  // ended with the recording
}

// --- threads -----------------------------------------------------------------

// The ids of this process's threads.
std::set<pid_t> process_threads() {
  std::set<pid_t> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
  return ids;
}

// Runs `fn` when the scope ends, however the test leaves it.
struct AtExit {
  std::function<void()> fn;
  ~AtExit() { fn(); }
};

TEST_F(PipelineTest, DictationsRunOnThreadsThatExistedBeforeThePress) {
  // Dictations here follow each other within microseconds, so the last tasks
  // of one (the level meter's last pause, the speech task's return) may
  // still hold their threads when the next begins; the handle gets threads
  // enough for that overlap, which a person's hotkey never comes close to.
  // Real pauses: the level meter's ends with its recording.
  pipeline.reset();
  PipelineOptions options;
  options.worker_threads = 12;
  pipeline = std::make_unique<PipelineHandle>(svc, events, &tray, options);
  svc.config.polish_enabled = true;
  svc.config.selected_text_enabled = true;
  std::mutex mu;
  std::set<pid_t> workers;  // threads that opened the microphone, uploaded, output
  auto note = [&] {
    std::lock_guard l(mu);
    workers.insert(gettid());
  };
  svc.on_capture_open = note;
  svc.stt.on_disconnect = [&](const CancelToken&) { note(); };
  svc.on_output = [&](const std::string&) { note(); };

  const auto before = process_threads();
  const auto pool = pipeline->worker_thread_count();
  for (int i = 0; i < 3; ++i) dictate();
  pipeline->submit_hotkey_pressed("hold");
  pipeline->submit_hotkey_released("hold");
  pipeline->wait_until_quiet();

  EXPECT_EQ(svc.outputs().size(), 4u);
  EXPECT_EQ(process_threads(), before);  // none started, none ended
  EXPECT_EQ(pipeline->worker_thread_count(), pool);
  std::lock_guard l(mu);
  EXPECT_GE(workers.size(), 1u);
  for (pid_t t : workers) EXPECT_TRUE(before.contains(t)) << "thread " << t << " was created for the dictation";
}

TEST_F(PipelineTest, LateTaskOfAnEarlierDictationGetsAThreadOfItsOwn) {
  // Every worker thread held by a stuck upload: the next dictation still
  // runs, on a thread started for it, which then stays.
  Gate stuck;
  stuck.close();
  // The stuck tasks wait at the gate: let them go and end the pipeline
  // before the gate itself goes.
  AtExit release{[&] {
    stuck.open();
    pipeline.reset();
  }};
  std::atomic<int> uploads{0};
  svc.stt.on_disconnect = [&](const CancelToken&) {
    if (uploads++ < 4) stuck.pass();  // ignores the cancel, as a hung transfer would
  };
  const auto pool = pipeline->worker_thread_count();
  for (int i = 0; i < 4; ++i) {
    pipeline->start();
    std::thread stopper([&] { pipeline->stop_and_process(); });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (uploads.load() <= i && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    ASSERT_GT(uploads.load(), i) << "the upload of dictation " << i << " never began";
    pipeline->abort();
    stopper.join();
  }
  dictate();
  EXPECT_EQ(svc.outputs().size(), 1u);
  EXPECT_GT(pipeline->worker_thread_count(), pool);
}

// --- the recording's time limit -------------------------------------------------

TEST_F(PipelineTest, RecordingStopsItselfAtTheLimitPlusTwoSeconds) {
  test::FakeClock clock;
  AtExit ends_first{[&] {
    pipeline.reset();
    sleeper.clock = nullptr;
  }};
  sleeper.clock = &clock;
  make_pipeline(5s, &clock);
  svc.config.max_recording_seconds = 1;
  for (const char* mode : {"toggle", "hold"}) {
    SCOPED_TRACE(mode);
    events.clear();
    logs.clear();
    const auto outputs = svc.outputs().size();
    pipeline->submit_hotkey_pressed(mode);  // nobody stops it: the page is gone
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (svc.outputs().size() == outputs && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    pipeline->wait_until_quiet();
    ASSERT_EQ(svc.outputs().size(), outputs + 1) << "the recording did not end on its own";
    EXPECT_TRUE(logs.contains("Recording reached its time limit (max_recording_seconds + 2s), stopping it"));
    EXPECT_EQ(states().back(), "idle");
    // 1 s + 2 s in 50 ms steps of the level meter: the 60th step stops it.
    EXPECT_EQ(events.named("audio:volume").size(), 59u);
    EXPECT_EQ(svc.history().back().raw_text, "hello world");

    // The user's own stop afterwards finds nothing to stop.
    pipeline->submit_hotkey_released(mode);
    pipeline->wait_until_quiet();
    EXPECT_EQ(svc.outputs().size(), outputs + 1);
    EXPECT_EQ(pipeline->state(), PipelineState::Idle);
  }
}

TEST_F(PipelineTest, LimitOfAStoppedRecordingNeverStopsTheNextOne) {
  test::FakeClock clock;
  Gate ticks;
  ticks.close();
  AtExit ends_first{[&] {
    ticks.open();
    pipeline.reset();
    sleeper.clock = nullptr;
    sleeper.hold = nullptr;
  }};
  sleeper.clock = &clock;
  sleeper.hold = &ticks;
  make_pipeline(5s, &clock);
  svc.config.max_recording_seconds = 0;  // the limit is the grace alone: 2 s
  std::atomic<int> n{0};
  svc.make_chunks = [&] { return std::vector<std::string>{"dictation " + std::to_string(++n)}; };

  // The first recording is stopped by hand while its level meter is held in
  // a pause; then its limit passes and the next recording begins.
  pipeline->start();
  pipeline->stop_and_process();
  clock.advance(10s);
  events.clear();
  pipeline->start();
  ASSERT_EQ(pipeline->state(), PipelineState::Recording);
  ticks.open();  // the first meter wakes long after its limit

  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (svc.outputs().size() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  pipeline->wait_until_quiet();
  EXPECT_THAT(output_texts(), ElementsAre(" dictation 1", " dictation 2"));
  EXPECT_EQ(logs.matching("Recording reached its time limit").size(), 1u);  // the second one's own
  // The second recording ran its whole 2 s: 40 steps of 50 ms, one of which
  // the first meter may have taken on its way out.
  EXPECT_GE(events.named("audio:volume").size(), 38u);
}

// --- the level meter's last reading -------------------------------------------

// The steady clock, which holds its first caller after `hold` is set at that
// gate. The level meter reads the clock (for the time limit) after it has
// looked at the recording and before it sends the reading.
class HoldingClock final : public runtime::Clock {
 public:
  [[nodiscard]] std::chrono::steady_clock::time_point now() const override {
    if (Gate* gate = hold.exchange(nullptr)) {
      held = true;
      gate->pass();
    }
    return std::chrono::steady_clock::now();
  }
  mutable std::atomic<Gate*> hold{nullptr};
  mutable std::atomic<bool> held{false};
};

TEST_F(PipelineTest, NoLevelReadingFollowsTheEndOfTheRecording) {
  HoldingClock clock;
  Gate meter;
  std::atomic<std::size_t> readings_at_stop{0};
  AtExit ends_first{[&] {
    meter.open();
    pipeline.reset();
    sleeper.recorded.on_sleep(nullptr);
  }};
  make_pipeline(5s, &clock);
  svc.config.selected_text_enabled = true;  // stop pauses after ending the recording
  pipeline->start();
  ASSERT_TRUE(test::eventually([&] { return !events.named("audio:volume").empty(); }));

  // The meter stops between its look at the recording and its reading; the
  // stop ends the recording meanwhile and, in its pause for the selection,
  // lets the meter go on.
  meter.close();
  clock.hold = &meter;
  ASSERT_TRUE(test::eventually([&] { return clock.held.load(); })) << "the meter never read the clock";
  sleeper.recorded.on_sleep([&] {
    readings_at_stop = events.named("audio:volume").size();
    meter.open();
  });
  pipeline->stop_and_process();
  pipeline.reset();  // the meter's thread is done

  EXPECT_EQ(events.named("audio:volume").size(), readings_at_stop.load());
  EXPECT_EQ(svc.outputs().size(), 1u);
}

}  // namespace
}  // namespace quor
