/*
 * Turns the shipped JSON resource into default model settings, or into none. The read_fields
 * functions tie JSON members to struct fields for the record reader; load_default_models() chains
 * finding, reading and parsing the file. DefaultModelsOnce keeps the outcome, so a failed load is
 * remembered just like a good one.
 */
#include "shared_config/default_models.h"

#include "core/log.h"
#include "core/paths.h"

namespace quor {
namespace {
constexpr std::string_view kTarget = "quor_varnu::shared_config";
}

void SttDefaults::read_fields(json::RecordReader& r, SttDefaults& out) {
  r.required("model", out.model)
      .required("endpoint", out.endpoint)
      .required("default_language", out.default_language)
      .optional("min_audio_seconds", out.min_audio_seconds);
}

void LlmDefaults::read_fields(json::RecordReader& r, LlmDefaults& out) {
  r.required("model", out.model)
      .optional("fallback_models", out.fallback_models)
      .optional("fallback_model", out.fallback_model)
      .required("endpoint", out.endpoint)
      .required("temperature", out.temperature)
      .required("max_tokens", out.max_tokens);
}

void DefaultModels::read_fields(json::RecordReader& r, DefaultModels& out) {
  r.required("stt", out.stt)
      .required("cleanup_llm", out.cleanup_llm)
      .optional("command_mode_llm", out.command_mode_llm);
}

Result<DefaultModels> parse_default_models(std::string_view text) {
  return json::read_record<DefaultModels>(text);
}

std::optional<DefaultModels> load_default_models(const ResourceLocator& locator) {
  // Wrapping the steps lets each leave early with its own error, while one place below logs it and
  // answers none.
  auto attempt = [&]() -> Result<DefaultModels> {
    auto path = resolve_shared_resource(locator, kDefaultModelsResource);
    if (!path) return fail("groq_models.json not found in app resources");
    auto text = read_file(*path);
    if (!text) return fail(std::move(text.error()).context(fmt::format("read {}", path->string())));
    auto models = parse_default_models(*text);
    if (!models) return fail(std::move(models.error()).context(fmt::format("parse {}", path->string())));
    return models;
  };
  auto result = attempt();
  if (!result) {
    log::warn(kTarget, "default model config unavailable, falling back to in-code defaults: {}",
              result.error().chain());
    return std::nullopt;
  }
  return std::move(*result);
}

DefaultModelsOnce::DefaultModelsOnce(std::optional<DefaultModels> value) {
  // Uses up the flag, so that get() finds it done and never loads through the empty locator.
  std::call_once(once_, [&] { value_ = std::move(value); });
}

const std::optional<DefaultModels>& DefaultModelsOnce::get() {
  // A failed load comes back as none and is final; only an exception would leave the flag unset
  // for another try.
  std::call_once(once_, [this] { value_ = load_default_models(locator_); });
  return value_;
}

}  // namespace quor
