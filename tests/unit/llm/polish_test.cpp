/*
 * Tests the stage that lets a language model tidy a dictated text, with its helpers for choosing
 * the configuration, listing fallback models and setting rate-limited models aside. A scripted
 * provider returns prepared replies and records its calls, and a clock moved by hand replaces
 * waiting. The primary model is asked first; unless its key was refused, a failure leads on to the
 * fallbacks, and if none answers the raw text goes out with an error event. An abort noticed after
 * a call ends the stage with no output.
 */
#include "llm/polish.h"

#include <gtest/gtest.h>

#include "support/fake_llm_provider.h"
#include "support/log_capture.h"
#include "support/recording_event_sink.h"

namespace quor::llm {
namespace {

using namespace std::chrono_literals;
using test::FakeLlmProvider;

// Time stands still until advance() is called, so expiry can be checked to the second. The
// function from fn() keeps a pointer to this object, so the clock has to outlive any ParkedModels
// built on it.
class FakeClock {
 public:
  std::chrono::steady_clock::time_point now() const { return now_; }
  void advance(std::chrono::seconds s) { now_ += s; }
  ParkedModels::Clock fn() {
    return [this] { return now_; };
  }

 private:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
};

// The default model is called "primary", not "primary-model" as in the stage fixture's own
// configuration. Fallback lists are filtered against the name given here.
DefaultModels defaults_with(std::vector<std::string> fallbacks, std::optional<std::string> fallback_model = {}) {
  DefaultModels d;
  d.stt = {"whisper-large-v3-turbo", "https://x/stt", "multi", 0.5};
  d.cleanup_llm.model = "primary";
  d.cleanup_llm.fallback_models = std::move(fallbacks);
  d.cleanup_llm.fallback_model = std::move(fallback_model);
  d.cleanup_llm.endpoint = "https://x/chat/completions";
  d.cleanup_llm.temperature = 0.3;
  d.cleanup_llm.max_tokens = 2048;
  return d;
}

TEST(PolishConfig, KeyChoiceAndModelDefaults) {
  struct Case {
    bool enabled;
    const char* llm_key;
    const char* stt_key;
    std::optional<std::string> key;
  };
  // The model's own key comes first and the speech key stands in when it is empty. With neither
  // key, or with polishing switched off, there is no configuration at all.
  const Case cases[] = {
      {true, "", "", std::nullopt},
      {true, "", "stt-key", "stt-key"},
      {true, "llm-key", "stt-key", "llm-key"},
      {false, "llm-key", "stt-key", std::nullopt},
  };
  for (const auto& c : cases) {
    ZodConfig settings;
    settings.polish_enabled = c.enabled;
    settings.llm_api_key = c.llm_key;
    settings.stt_api_key = c.stt_key;
    settings.llm_model = "";  // taken as stored, no default filled in here
    auto config = polish_config(settings, std::nullopt);
    ASSERT_EQ(config.has_value(), c.key.has_value()) << c.llm_key << "/" << c.stt_key;
    if (!config) continue;
    EXPECT_EQ(config->api_key, *c.key);
    EXPECT_EQ(config->model, "");
    EXPECT_EQ(config->base_url, settings.llm_base_url);
    // These two values apply when no default models are given; with defaults_with() below they
    // become 0.3 and 2048.
    EXPECT_EQ(config->temperature, 0.0);
    EXPECT_EQ(config->max_tokens, 4096u);
  }
  ZodConfig settings;
  settings.llm_api_key = "k";
  auto with_defaults = polish_config(settings, defaults_with({}));
  ASSERT_TRUE(with_defaults);
  EXPECT_EQ(with_defaults->temperature, 0.3);
  EXPECT_EQ(with_defaults->max_tokens, 2048u);
}

TEST(FallbackModels, KeepOrderWithoutRepeatsOrTheDefaultModel) {
  struct Case {
    std::vector<std::string> list;
    std::optional<std::string> single;
    std::vector<std::string> expected;
  };
  // The single fallback joins at the end of the list before repeats are dropped. In the third row
  // a, primary, a, b and then b shrink to a, b: the default model goes, and so do the second "a"
  // and the second "b".
  const Case cases[] = {
      {{}, std::nullopt, {}}, {{"a", "b"}, "c", {"a", "b", "c"}},       {{"a", "primary", "a", "b"}, "b", {"a", "b"}},
      {{}, "primary", {}},    {{"Primary"}, std::nullopt, {"Primary"}},  // compared byte for byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(collect_fallback_models(defaults_with(c.list, c.single).cleanup_llm), c.expected);
}

TEST(ParkedModelsTest, ParkingLastsHalfAnHourAndExpiresOnLookup) {
  FakeClock clock;
  ParkedModels parked(clock.fn());
  test::LogCapture logs;
  EXPECT_FALSE(is_model_parked(parked, "m"));
  park_model(parked, "m");
  EXPECT_TRUE(logs.contains("model 'm' parked for 1800s after a rate limit"));
  // One second before the 1800 s are over. Parking again at 1799 s moves the end to 1799 + 1800 =
  // 3599 s, so the model is still parked at 3598 s.
  clock.advance(1799s);
  EXPECT_TRUE(is_model_parked(parked, "m"));
  park_model(parked, "m");  // renewed from now
  clock.advance(1799s);
  EXPECT_TRUE(is_model_parked(parked, "m"));
  // Now at 3599 s: the end instant itself no longer counts as parked.
  clock.advance(1s);
  EXPECT_FALSE(is_model_parked(parked, "m"));
  EXPECT_FALSE(is_model_parked(parked, "other"));
}

// One dictation's stage against a scripted provider.
class PolishStage : public ::testing::Test {
 protected:
  PolishOutcome run(PolishInput input) {
    // The abort check reads aborted_ each time it is called, so a scripted reply can set the flag
    // in the middle of the stage and the stage will see it.
    PolishContext ctx{provider_, config_, parked_, defaults_, presets_, events_, [this] { return aborted_; }};
    return run_polish_stage(ctx, input);
  }
  PolishInput input(std::string text = "hello world from the dictation") const {
    PolishInput in;
    in.raw_text = std::move(text);
    in.words = {{"Grafana", std::nullopt}};
    // The input only points to the fixture's glossary, so it must not be used after the fixture is
    // gone.
    in.glossary = &glossary_;
    in.app_type = ZodDera::Email;
    // "multi" together with Latin text selects no preset, so a test that keeps this input gets a
    // request without a system prompt.
    in.stt_language = "multi";
    in.target_lang = "en";
    return in;
  }
  std::vector<std::string> chunks() const {
    std::vector<std::string> out;
    for (const auto& e : events_.named("llm:chunk")) out.push_back(e.payload.get<std::string>());
    return out;
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& e : events_.named("pipeline:error")) out.push_back(e.payload.get<std::string>());
    return out;
  }

  FakeLlmProvider provider_;
  LlmConfig config_{"key", "primary-model", "http://127.0.0.1:1/v1", 0.0, 4096};
  FakeClock clock_;
  // Built from clock_, which therefore has to be declared before it.
  ParkedModels parked_{clock_.fn()};
  std::optional<DefaultModels> defaults_ = defaults_with({"fb-a", "fb-b"});
  Glossary glossary_{{{"Grafana", ""}}, {}};
  // The two texts differ, and only the Russian one has a {GLOSSARY} slot, so the prompt in a
  // recorded request tells which preset was used and whether its slots were filled.
  BuiltinScenePresets presets_{BuiltinPromptTable{
      BuiltinPrompt{"builtin:russian-dictation", "Russian dictation", "ru", "RU rules {GLOSSARY} / {TRANSCRIPT}"},
      BuiltinPrompt{"builtin:english-dictation", "English dictation", "en", "EN rules / {TRANSCRIPT}"}}};
  test::RecordingEventSink events_;
  bool aborted_ = false;
  test::LogCapture logs_;
};

TEST_F(PolishStage, ThePrimaryAnswerIsCheckedAndStreamed) {
  // A reply holds the pieces to stream, the result to return and a hook that may be null; the
  // abort tests use the hook.
  provider_.script({FakeLlmProvider::Reply{
      {"Hello world, ", "from the dictation"}, std::string("Hello world, from the dictation"), nullptr}});
  auto out = run(input());
  EXPECT_EQ(out.output, "Hello world, from the dictation");
  EXPECT_EQ(chunks(), (std::vector<std::string>{"Hello world, ", "from the dictation"}));
  EXPECT_TRUE(errors().empty());
  const auto calls = provider_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].streamed);
  EXPECT_EQ(calls[0].config.model, "primary-model");
  EXPECT_EQ(calls[0].request.app_type, ZodDera::Email);
  EXPECT_EQ(calls[0].request.words, input().words);
  EXPECT_FALSE(calls[0].request.system_prompt);

  // A reply far longer than the speech is an answer, not a transcription:
  // the raw text goes out, without an error and without a fallback.
  provider_.script({FakeLlmProvider::answer(std::string(200, 'x'))});
  events_.clear();
  auto rejected = run(input("short"));
  EXPECT_EQ(rejected.output, "short");
  EXPECT_TRUE(errors().empty());
  // The provider still remembers the call of the first run, so 2 means that this run made a single
  // call and tried no fallback.
  EXPECT_EQ(provider_.calls().size(), 2u);
}

TEST_F(PolishStage, FailuresFallBackAndReportThePrimarysCode) {
  const Error auth(ErrorKind::Auth, "LLM_ERR[auth] 401 Unauthorized: bad");
  const Error rate(ErrorKind::RateLimited, "LLM_ERR[rate] 429 Too Many Requests: slow");
  struct Case {
    const char* name;
    Error primary_error;
    std::vector<std::string> models;  // called, in order
    bool notice;
    std::string code;
  };
  const Case cases[] = {
      {"auth: no fallback", auth, {"primary-model"}, false, "LLM_AUTH_ERROR"},
      // Context added on the way up changes the text, not the kind: a
      // refused key is still not tried again on every fallback model.
      {"auth wrapped in context",
       auth.context("chat request").context("polishing 'primary-model'"),
       {"primary-model"},
       false,
       "LLM_AUTH_ERROR"},
      {"rate", rate, {"primary-model", "fb-a", "fb-b"}, true, "LLM_RATE_LIMIT"},
      {"rate wrapped in context", rate.context("polishing"), {"primary-model", "fb-a", "fb-b"}, true, "LLM_RATE_LIMIT"},
      {"other", Error("Couldn't connect to server (x)"), {"primary-model", "fb-a", "fb-b"}, false, "LLM_POLISH_ERROR"},
      // A text that merely mentions a tag (a server's message, say) is no
      // refused key.
      {"tag in the text only",
       Error("LLM_ERR[http] 502 Bad Gateway: upstream said LLM_ERR[auth]"),
       {"primary-model", "fb-a", "fb-b"},
       false,
       "LLM_POLISH_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = c.primary_error.what();
    FakeLlmProvider provider;
    provider.script({FakeLlmProvider::failure(c.primary_error), FakeLlmProvider::failure("LLM_ERR[http] 500 x: y")});
    // Parked models, events and logs are new for each row. Otherwise the primary parked by a
    // rate-limit row would still be parked in the next row, where it is expected not to be.
    ParkedModels parked(clock_.fn());
    test::RecordingEventSink events;
    test::LogCapture logs;
    PolishContext ctx{provider, config_, parked, defaults_, presets_, events, [] { return false; }};
    auto out = run_polish_stage(ctx, input());
    EXPECT_EQ(out.output, "hello world from the dictation");
    EXPECT_EQ(provider.models(), c.models);
    // The notice belongs to a rate limit of the primary. The same flag is used below for parking,
    // since the two go together.
    EXPECT_EQ(events.named("llm:notice").size(), c.notice ? 1u : 0u);
    ASSERT_EQ(events.named("pipeline:error").size(), 1u);
    // The fallbacks fail with an HTTP 500, yet the code and the log line still describe the
    // primary's failure. One event is sent for the whole stage, not one for each failed model.
    EXPECT_EQ(events.named("pipeline:error")[0].payload, c.code);
    EXPECT_EQ(is_model_parked(parked, "primary-model"), c.notice);
    EXPECT_TRUE(logs.contains("LLM polish failed: " + shown + ", outputting raw text"));
    if (c.models.size() > 1) {
      // The line before the attempt on fb-b quotes the primary's error again, not the one from
      // fb-a, which has a line of its own.
      EXPECT_TRUE(logs.contains("LLM 'primary-model' failed (" + shown + "); trying 'fb-b'"));
      EXPECT_TRUE(logs.contains("LLM fallback 'fb-a' failed: LLM_ERR[http] 500 x: y"));
    }
  }
}

TEST_F(PolishStage, RateLimitWithoutDefaultModelsParksAndReports) {
  // Without default models there is no fallback list, so the stage ends after one call. The rate
  // limit is handled all the same.
  defaults_.reset();
  provider_.script({FakeLlmProvider::failure(Error(ErrorKind::RateLimited, "LLM_ERR[rate] 429 Too Many Requests: "))});
  auto out = run(input());
  EXPECT_EQ(out.output, "hello world from the dictation");
  EXPECT_EQ(provider_.models(), std::vector<std::string>{"primary-model"});
  EXPECT_TRUE(is_model_parked(parked_, "primary-model"));
  // The order counts: the notice about the rate limit is sent before the final error.
  EXPECT_EQ(events_.names(), (std::vector<std::string>{"llm:notice", "pipeline:error"}));
  EXPECT_EQ(events_.named("llm:notice")[0].payload, "LLM_FALLBACK_RATE");
  EXPECT_EQ(errors(), std::vector<std::string>{"LLM_RATE_LIMIT"});
}

TEST_F(PolishStage, ParkedFallbacksAreSkippedUntilTheyExpire) {
  // First dictation: the primary fails, fb-a is rate-limited too, fb-b answers.
  provider_.script(
      {FakeLlmProvider::failure("LLM_ERR[http] 502 Bad Gateway: "),
       FakeLlmProvider::failure(Error(ErrorKind::RateLimited, "LLM_ERR[rate] 429 Too Many Requests: ")),
       FakeLlmProvider::Reply{{"fallback piece"}, std::string("hello world, from the dictation"), nullptr}});
  auto first = run(input());
  EXPECT_EQ(first.output, "hello world, from the dictation");
  EXPECT_EQ(provider_.models(), (std::vector<std::string>{"primary-model", "fb-a", "fb-b"}));
  EXPECT_TRUE(logs_.contains("LLM fallback 'fb-b' answered"));
  // An answer from a fallback counts as success, so the two earlier failures leave no error event.
  EXPECT_TRUE(errors().empty());
  // Rate limits park a fallback just as they park the primary. The 502 of the primary has no such
  // effect.
  EXPECT_TRUE(is_model_parked(parked_, "fb-a"));

  // Within 30 minutes fb-a is skipped.
  clock_.advance(1000s);
  // Two replies are enough: the second one goes to fb-b because fb-a is passed over without a
  // call.
  provider_.script({FakeLlmProvider::failure("LLM_ERR[http] 502 Bad Gateway: "),
                    FakeLlmProvider::answer("hello world, from the dictation")});
  (void)run(input());
  // The list runs on over both dictations: three calls from the first, then two from this one.
  EXPECT_EQ(provider_.models(), (std::vector<std::string>{"primary-model", "fb-a", "fb-b", "primary-model", "fb-b"}));
  EXPECT_TRUE(logs_.contains("skipping 'fb-a': still rate-limited"));

  // After them it is tried again; a parked primary is still called first.
  clock_.advance(800s);
  // 1000 + 800 = 1800 s have passed since fb-a was parked, so its time is just over.
  park_model(parked_, "primary-model");
  provider_.script({FakeLlmProvider::failure("LLM_ERR[http] 502 Bad Gateway: "),
                    FakeLlmProvider::answer("hello world, from the dictation")});
  (void)run(input());
  const auto models = provider_.models();
  // Only the last two names belong to the third dictation. fb-a answered, so fb-b was not called.
  EXPECT_EQ(std::vector<std::string>(models.end() - 2, models.end()),
            (std::vector<std::string>{"primary-model", "fb-a"}));
}

TEST_F(PolishStage, PiecesOfAFailedStreamStayAndTheFallbacksFollow) {
  provider_.script(
      {FakeLlmProvider::failure("Failure when receiving data from the peer (x)", {"Hel", "lo"}),
       FakeLlmProvider::Reply{{"Hello ", "world"}, std::string("Hello world from the dictation"), nullptr}});
  auto out = run(input());
  // The result is the fallback's answer alone, while the chunk events still hold the pieces of
  // both attempts. Joined chunks are therefore not the same as the final text.
  EXPECT_EQ(out.output, "Hello world from the dictation");
  EXPECT_EQ(chunks(), (std::vector<std::string>{"Hel", "lo", "Hello ", "world"}));
}

TEST_F(PolishStage, AnAbortFoundAfterACallEndsTheStage) {
  struct Case {
    const char* name;
    std::vector<FakeLlmProvider::Reply> replies;
    std::size_t calls;
    const char* log;
  };
  // The hook raises the flag while the provider is being called, so the stage can notice it only
  // once that call has returned.
  auto abort_now = [this] { aborted_ = true; };
  // The log line depends on how the call ended: "after LLM polish" if it answered, "after LLM
  // error" if it failed. In the second row the single call shows that the abort is checked before
  // any fallback is tried.
  const Case cases[] = {
      {"after the primary answered",
       {FakeLlmProvider::Reply{{}, std::string("x"), abort_now}},
       1,
       "Pipeline aborted after LLM polish, skipping output"},
      {"after the primary failed",
       {FakeLlmProvider::Reply{{}, std::unexpected(Error(ErrorKind::RateLimited, "LLM_ERR[rate] 429 x: ")), abort_now}},
       1,
       "Pipeline aborted after LLM error, skipping output"},
      {"during a fallback that fails",
       {FakeLlmProvider::failure("LLM_ERR[http] 500 x: "),
        FakeLlmProvider::Reply{{}, std::unexpected(Error("LLM_ERR[http] 500 x: ")), abort_now}},
       2,
       "Pipeline aborted after LLM error, skipping output"},
      {"during a fallback that answers",
       {FakeLlmProvider::failure("LLM_ERR[http] 500 x: "), FakeLlmProvider::Reply{{}, std::string("y"), abort_now}},
       2,
       "Pipeline aborted after LLM polish, skipping output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook of the previous row left the flag set.
    aborted_ = false;
    FakeLlmProvider provider;
    provider.script(c.replies);
    test::LogCapture logs;
    test::RecordingEventSink events;
    PolishContext ctx{provider, config_, parked_, defaults_, presets_, events, [this] { return aborted_; }};
    auto out = run_polish_stage(ctx, input());
    // An abort leaves no output at all, whereas a plain failure still gives the raw text. It is
    // not reported as an error either.
    EXPECT_FALSE(out.output);
    EXPECT_EQ(provider.calls().size(), c.calls);
    EXPECT_TRUE(logs.contains(c.log));
    EXPECT_TRUE(events.named("pipeline:error").empty());
  }
}

TEST_F(PolishStage, APresetIsUsedOnlyWithoutTranslationOrSelection) {
  struct Case {
    const char* name;
    std::string language;
    std::string text;
    bool translate;
    std::optional<std::string> selection;
    std::optional<std::string> system_prompt;
    bool skip_length_check;
  };
  // A named language picks its preset directly. With "multi" the script decides: some Cyrillic is
  // enough for the Russian prompt, even in "привет hi", while Latin letters alone do not imply
  // English. Translation or a real selection rules out a preset and also lifts the length check,
  // because such an answer may rightly be longer than the speech.
  const Case cases[] = {
      {"russian by language", "ru", "привет мир", false, std::nullopt,
       "RU rules " + glossary_prompt_section(glossary_) + " / привет мир", false},
      {"english by language", "en", "hello", false, std::nullopt, "EN rules / hello", false},
      {"russian by script", "multi", "привет hi", false, std::nullopt,
       "RU rules " + glossary_prompt_section(glossary_) + " / привет hi", false},
      {"latin script", "multi", "hello", false, std::nullopt, std::nullopt, false},
      {"translation on", "ru", "привет мир", true, std::nullopt, std::nullopt, true},
      {"selection present", "en", "make it shorter", false, "Some selected text", std::nullopt, true},
      {"blank selection", "en", "hello", false, "  \n", "EN rules / hello", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLlmProvider provider;
    // An answer much longer than the speech passes only when the length
    // check is skipped.
    const std::string long_answer(300, 'z');
    provider.script({FakeLlmProvider::answer(long_answer)});
    test::RecordingEventSink events;
    PolishContext ctx{provider, config_, parked_, defaults_, presets_, events, [] { return false; }};
    auto in = input(c.text);
    in.stt_language = c.language;
    in.translate = c.translate;
    in.selection = c.selection;
    auto out = run_polish_stage(ctx, in);
    ASSERT_EQ(provider.calls().size(), 1u);
    const auto req = provider.calls()[0].request;
    EXPECT_EQ(req.system_prompt, c.system_prompt);
    EXPECT_EQ(req.translate, c.translate);
    // A blank selection is passed on unchanged; it counts as absent only for choosing the preset
    // and for the length check.
    EXPECT_EQ(req.selected_text, c.selection);
    EXPECT_EQ(req.target_lang, "en");
    // The output shows whether the check ran: the 300 characters come through when it is skipped,
    // and the spoken text returns in their place when it is not.
    EXPECT_EQ(out.output, c.skip_length_check ? long_answer : c.text);
  }
}

}  // namespace
}  // namespace quor::llm
