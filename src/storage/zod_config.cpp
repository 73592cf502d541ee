#include "storage/zod_config.h"

namespace quor {
namespace {

json::OrderedValue to_ordered(const ZodConfig& c) {
  const ZodConfig d;
  json::RecordWriter w;
  w.field("stt_provider", c.stt_provider)
      .field("stt_api_key", c.stt_api_key)
      .field("stt_language", c.stt_language)
      .field("llm_provider", c.llm_provider)
      .field("llm_api_key", c.llm_api_key)
      .field("llm_model", c.llm_model)
      .field("llm_base_url", c.llm_base_url)
      .field("polish_enabled", c.polish_enabled)
      .field("translate_enabled", c.translate_enabled)
      .field("target_lang", c.target_lang)
      .field("hotkey", c.hotkey)
      .field("hotkey_mode", c.hotkey_mode)
      .field("output_mode", c.output_mode)
      .field("selected_text_enabled", c.selected_text_enabled)
      .field("theme", c.theme)
      .field("auto_start", c.auto_start)
      .field("close_to_tray", c.close_to_tray)
      .field("start_minimized", c.start_minimized)
      .field("max_recording_seconds", c.max_recording_seconds)
      .field("ui_language", c.ui_language)
      .field("capsule_auto_hide", c.capsule_auto_hide)
      .field_f32("capsule_opacity", c.capsule_opacity, d.capsule_opacity)
      .field_f64("hourly_rate", c.hourly_rate, d.hourly_rate)
      .field("currency", c.currency)
      .field("is_supporter", c.is_supporter)
      .field("output_mode_migrated", c.output_mode_migrated);
  return std::move(w).value();
}

Result<ZodConfig> read_over(const json::Value& value, ZodConfig start, const json::Duplicates* duplicates) {
  json::RecordReader r(value, ZodConfig::kName, ZodConfig::kFields, duplicates);
  if (!r.ok()) return fail(r.status().error());
  ZodConfig::read_fields(r, start);
  if (!r.ok()) return fail(r.status().error());
  return start;
}

}  // namespace

std::string ZodConfig::to_json() const { return json::to_text(to_ordered(*this)); }

json::Value ZodConfig::to_value() const {
  // The widened float (0.699999988079071 for 0.7f) is what the value holds:
  // it reads back to the same single-precision number.
  json::Value v = json::to_plain(to_ordered(*this));
  v["capsule_opacity"] = static_cast<double>(std::isfinite(capsule_opacity) ? capsule_opacity : ZodConfig{}.capsule_opacity);
  return v;
}

void ZodConfig::read_fields(json::RecordReader& r, ZodConfig& c) {
  r.optional("stt_provider", c.stt_provider)
      .optional("stt_api_key", c.stt_api_key)
      .optional("stt_language", c.stt_language)
      .optional("llm_provider", c.llm_provider)
      .optional("llm_api_key", c.llm_api_key)
      .optional("llm_model", c.llm_model)
      .optional("llm_base_url", c.llm_base_url)
      .optional("polish_enabled", c.polish_enabled)
      .optional("translate_enabled", c.translate_enabled)
      .optional("target_lang", c.target_lang)
      .optional("hotkey", c.hotkey)
      .optional("hotkey_mode", c.hotkey_mode)
      .optional("output_mode", c.output_mode)
      .optional("selected_text_enabled", c.selected_text_enabled)
      .optional("theme", c.theme)
      .optional("auto_start", c.auto_start)
      .optional("close_to_tray", c.close_to_tray)
      .optional("start_minimized", c.start_minimized)
      .optional("max_recording_seconds", c.max_recording_seconds)
      .optional("ui_language", c.ui_language)
      .optional("capsule_auto_hide", c.capsule_auto_hide)
      .optional("capsule_opacity", c.capsule_opacity)
      .optional("hourly_rate", c.hourly_rate)
      .optional("currency", c.currency)
      .optional("is_supporter", c.is_supporter)
      .optional("output_mode_migrated", c.output_mode_migrated);
}

Result<ZodConfig> ZodConfig::from_value(const json::Value& value, const json::Duplicates* duplicates) {
  ZodConfig start;
  start.output_mode_migrated = false;  // absent means the migration has not run
  return read_over(value, std::move(start), duplicates);
}

Result<ZodConfig> ZodConfig::from_value_over(const json::Value& value, const ZodConfig& base,
                                             const json::Duplicates* duplicates) {
  return read_over(value, base, duplicates);
}

}  // namespace quor
