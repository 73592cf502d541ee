/*
 * Decides whether and how a transcript is polished, and always hands back a result with the time
 * taken. The stage picks a preset or leaves the prompt to the provider, calls the configured
 * model, and on any failure but a refused key walks through the fallback models. Answers pass
 * through check_polish_result, which may put the raw transcript in their place. Rate-limited
 * models are recorded in the shared ParkedModels, so later runs skip them as fallbacks until their
 * time is up.
 */
#include "llm/polish.h"

#include <algorithm>

#include "core/log.h"
#include "core/unicode.h"

namespace quor::llm {

namespace {

constexpr std::string_view kLog = "quor_varnu::llm::polish";

}  // namespace

// The inner scope releases the lock before the log call, so other threads don't wait on logging. A
// repeated limit moves the end: parked at 0 s a model is held until 1800 s, and parked again at
// 600 s until 2400 s.
void park_model(ParkedModels& parked, std::string_view model) {
  {
    std::lock_guard lock(parked.mu_);
    parked.until_.insert_or_assign(std::string(model), parked.clock_() + kParkTime);
  }
  log::info(kLog, "model '{}' parked for {}s after a rate limit", model, kParkTime.count());
}

bool is_model_parked(ParkedModels& parked, std::string_view model) {
  std::lock_guard lock(parked.mu_);
  auto it = parked.until_.find(model);
  if (it == parked.until_.end()) return false;
  // The comparison is strict, so a model is free again at the very instant its time ends. Expired
  // entries are erased only here, when someone asks about them.
  if (it->second > parked.clock_()) return true;
  parked.until_.erase(it);
  return false;
}

// With model "a", fallback_models "b", "a", "b" and fallback_model "c", the result is "b", "c".
// The first occurrence fixes a model's place in the order of attempts.
std::vector<std::string> collect_fallback_models(const LlmDefaults& defaults) {
  std::vector<std::string> out;
  auto add = [&](const std::string& model) {
    if (model == defaults.model) return;
    if (std::find(out.begin(), out.end(), model) != out.end()) return;
    out.push_back(model);
  };
  for (const auto& m : defaults.fallback_models) add(m);
  if (defaults.fallback_model) add(*defaults.fallback_model);
  return out;
}

std::optional<LlmConfig> polish_config(const ZodConfig& settings, const std::optional<DefaultModels>& defaults) {
  // Both operands are lvalues, so this binds to the settings' own string without a copy. It is
  // empty only when both keys are.
  const std::string& key = settings.llm_api_key.empty() ? settings.stt_api_key : settings.llm_api_key;
  if (!settings.polish_enabled || key.empty()) return std::nullopt;
  LlmConfig config;
  config.api_key = key;
  config.model = settings.llm_model;
  config.base_url = settings.llm_base_url;
  config.temperature = defaults ? defaults->cleanup_llm.temperature : 0.0;
  config.max_tokens = defaults ? defaults->cleanup_llm.max_tokens : 4096;
  return config;
}

PolishOutcome run_polish_stage(const PolishContext& ctx, const PolishInput& in) {
  const auto start = std::chrono::steady_clock::now();
  // Every exit goes through here, so the duration covers all attempts made.
  auto finish = [&](std::optional<std::string> output) {
    return PolishOutcome{std::move(output), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)};
  };
  // Called before a result is looked at, so an aborted stop neither parks a model nor emits an
  // error event. `answered` only selects the log text; an unset callback means not aborted.
  auto aborted_after = [&](bool answered) {
    if (!ctx.aborted || !ctx.aborted()) return false;
    if (answered) {
      log::info(kLog, "Pipeline aborted after LLM polish, skipping output");
    } else {
      log::info(kLog, "Pipeline aborted after LLM error, skipping output");
    }
    return true;
  };

  const LlmChunkSink sink = [&](std::string_view piece) { ctx.events.emit_all("llm:chunk", std::string(piece)); };
  const bool has_selection = in.selection && !unicode::is_blank(*in.selection);

  // A preset replaces the whole system prompt, translation order and
  // selected-text paragraph included, so it is used only when neither is
  // needed.
  std::optional<std::string> system_prompt;
  if (!in.translate && !has_selection) {
    if (const BuiltinPrompt* preset = choose_builtin_prompt(ctx.presets, in.stt_language, in.raw_text)) {
      // Lets the conditional below yield a reference in both cases, so the caller's glossary is
      // not copied.
      static const Glossary kNoGlossary;
      system_prompt =
          fill_prompt_template(preset->prompt_template, in.glossary ? *in.glossary : kNoGlossary, in.raw_text);
    }
  }
  const bool skip_length_check = in.translate || has_selection;
  // The initializers are positional and must follow the field order of PolishRequest.
  const PolishRequest request{in.raw_text,   in.words,     in.target_lang, in.selection,
                              system_prompt, in.translate, in.app_type};

  auto primary = ctx.provider.polish(ctx.config, request, sink);
  if (aborted_after(primary.has_value())) return finish(std::nullopt);
  if (primary) return finish(check_polish_result(in.raw_text, *primary, skip_length_check));

  // The kind, not the text, decides: context added on the way up must not
  // turn a refused key into a round of fallback calls with the same key.
  const std::string error = primary.error().what();
  const bool auth = primary.error().kind() == ErrorKind::Auth;
  const bool rate = primary.error().kind() == ErrorKind::RateLimited;
  if (!auth) {
    const std::vector<std::string> fallbacks =
        ctx.defaults ? collect_fallback_models(ctx.defaults->cleanup_llm) : std::vector<std::string>{};
    // Parking comes before the loop, so a fallback list that names the primary model skips it
    // instead of calling it again.
    if (rate) {
      park_model(ctx.parked, ctx.config.model);
      ctx.events.emit_all("llm:notice", "LLM_FALLBACK_RATE");
    }
    for (const auto& model : fallbacks) {
      if (is_model_parked(ctx.parked, model)) {
        log::info(kLog, "skipping '{}': still rate-limited", model);
        continue;
      }
      log::warn(kLog, "LLM '{}' failed ({}); trying '{}'", ctx.config.model, error, model);
      // Only the model name changes; key, address and limits stay those of the primary.
      LlmConfig config = ctx.config;
      config.model = model;
      auto answer = ctx.provider.polish(config, request, sink);
      if (aborted_after(answer.has_value())) return finish(std::nullopt);
      if (answer) {
        log::info(kLog, "LLM fallback '{}' answered", model);
        return finish(check_polish_result(in.raw_text, *answer, skip_length_check));
      }
      // Other failures leave the model unparked, so the next dictation may try it again. Either
      // way the loop moves on to the next one.
      if (answer.error().kind() == ErrorKind::RateLimited) park_model(ctx.parked, model);
      log::warn(kLog, "LLM fallback '{}' failed: {}", model, answer.error().what());
    }
  }

  // The log line and the event code describe the primary's failure, even if fallbacks failed for
  // other reasons.
  log::error(kLog, "LLM polish failed: {}, outputting raw text", error);
  ctx.events.emit_all("pipeline:error", auth ? "LLM_AUTH_ERROR" : rate ? "LLM_RATE_LIMIT" : "LLM_POLISH_ERROR");
  return finish(in.raw_text);
}

}  // namespace quor::llm
