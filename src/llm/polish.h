#pragma once
// The polishing stage of a dictation: whether the chat model runs, the
// request it gets, the call with the answer streamed to the page, and the
// fallback models tried when the chosen model fails, with models that hit a
// rate limit parked for half an hour.
//
// Thread safety: ParkedModels may be used from any thread (one lock held for
// one lookup, insertion or removal); the free functions work on their
// arguments. run_polish_stage runs on the stop's thread and blocks for the
// model calls.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glossary/glossary.h"
#include "llm/llm_provider.h"
#include "llm/scene.h"
#include "runtime/event_sink.h"
#include "shared_config/default_models.h"
#include "storage/zod_config.h"

namespace quor::llm {

inline constexpr std::chrono::seconds kParkTime{1800};

// Models parked after a rate limit: model name -> the instant until which it
// stays parked. One per pipeline, never persisted.
class ParkedModels {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ParkedModels(Clock clock = [] { return std::chrono::steady_clock::now(); }) : clock_(std::move(clock)) {}

 private:
  friend void park_model(ParkedModels& parked, std::string_view model);
  friend bool is_model_parked(ParkedModels& parked, std::string_view model);

  Clock clock_;
  std::mutex mu_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> until_;
};

// Parks `model` for kParkTime from now (replacing an earlier entry) and logs
// "model '{}' parked for {}s after a rate limit".
void park_model(ParkedModels& parked, std::string_view model);

// Whether `model` is still parked; an expired entry is removed.
[[nodiscard]] bool is_model_parked(ParkedModels& parked, std::string_view model);

// `fallback_models` in order, then `fallback_model`; without the default
// `model` itself and without repeats.
[[nodiscard]] std::vector<std::string> collect_fallback_models(const LlmDefaults& defaults);

// The connection settings of the stage, or none when polishing does not run
// (`polish_enabled` off, or neither the chat key nor the speech key is set).
// The chat key wins; the speech key stands in when it is empty. Temperature
// and answer length come from `defaults` (0.0 and 4096 without them). The
// caller then makes the provider with create_llm_provider and the pipeline's
// shared HTTP client.
[[nodiscard]] std::optional<LlmConfig> polish_config(const ZodConfig& settings,
                                                     const std::optional<DefaultModels>& defaults);

// What one dictation brings to the stage.
struct PolishInput {
  std::string raw_text;  // the transcript after the glossary pass; not empty
  std::vector<DictionaryWord> words;
  const Glossary* glossary = nullptr;  // the merged glossary, for a preset's template
  std::optional<std::string> selection;
  ZodDera app_type = ZodDera::General;
  std::string stt_language;
  std::string target_lang;
  bool translate = false;
};

// What the stage works with.
struct PolishContext {
  LlmProvider& provider;
  const LlmConfig& config;
  ParkedModels& parked;
  const std::optional<DefaultModels>& defaults;  // the fallback models; none without them
  BuiltinScenePresets& presets;
  EventSink& events;
  // Asked right after every model call has answered or failed; true ends the
  // stop without output.
  std::function<bool()> aborted;
};

struct PolishOutcome {
  // The text to output; none when an abort was found after a call (the stop
  // then ends without output or history row).
  std::optional<std::string> output;
  std::chrono::milliseconds duration{0};  // the whole stage, all attempts
};

// Runs the stage (the caller has set the state to Polishing): the primary
// model, then the fallbacks, emitting "llm:chunk" for every streamed piece,
// "llm:notice" "LLM_FALLBACK_RATE" when the primary hits a rate limit, and
// "pipeline:error" with "LLM_AUTH_ERROR", "LLM_RATE_LIMIT" or
// "LLM_POLISH_ERROR" when every model failed, in which case the raw text is
// the output.
[[nodiscard]] PolishOutcome run_polish_stage(const PolishContext& context, const PolishInput& input);

}  // namespace quor::llm
