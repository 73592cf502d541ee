#pragma once
// ZodConfig: every user setting of the program as one plain value. The
// settings manager keeps the current copy; commands carry it to and from the
// page as JSON; the pipeline takes a copy at the start of each dictation.
//
// No range is enforced on any field: each user of a field applies its own
// rule. Thread safety: a plain value; copies are independent.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_record.h"

namespace quor {

// The Groq API's OpenAI-compatible base address.
inline constexpr std::string_view kGroqBaseUrl = "https://api.groq.com/openai/v1";

struct ZodConfig {
  std::string stt_provider = "groq-whisper";
  std::string stt_api_key;  // lives in the credential store; always empty in "settings.json"
  std::string stt_language = "multi";
  std::string llm_provider = "groq";
  std::string llm_api_key;  // like stt_api_key
  std::string llm_model = "openai/gpt-oss-120b";
  std::string llm_base_url = std::string(kGroqBaseUrl);
  bool polish_enabled = true;
  bool translate_enabled = false;
  std::string target_lang = "en";
  std::string hotkey = "Ctrl+Space";
  std::string hotkey_mode = "hold";
  std::string output_mode = "keyboard";
  bool selected_text_enabled = false;
  std::string theme = "system";
  bool auto_start = true;
  bool close_to_tray = true;
  bool start_minimized = false;
  std::uint32_t max_recording_seconds = 900;
  std::string ui_language = "ru";
  bool capsule_auto_hide = false;
  float capsule_opacity = 0.7f;
  double hourly_rate = 0.0;
  std::string currency = "\u20BD";
  bool is_supporter = false;
  bool output_mode_migrated = true;

  static constexpr std::string_view kName = "ZodConfig";
  // The JSON keys, in declaration order (also the order of the array form).
  static constexpr std::array<std::string_view, 26> kFields = {"stt_provider",
                                                               "stt_api_key",
                                                               "stt_language",
                                                               "llm_provider",
                                                               "llm_api_key",
                                                               "llm_model",
                                                               "llm_base_url",
                                                               "polish_enabled",
                                                               "translate_enabled",
                                                               "target_lang",
                                                               "hotkey",
                                                               "hotkey_mode",
                                                               "output_mode",
                                                               "selected_text_enabled",
                                                               "theme",
                                                               "auto_start",
                                                               "close_to_tray",
                                                               "start_minimized",
                                                               "max_recording_seconds",
                                                               "ui_language",
                                                               "capsule_auto_hide",
                                                               "capsule_opacity",
                                                               "hourly_rate",
                                                               "currency",
                                                               "is_supporter",
                                                               "output_mode_migrated"};

  // The in-code defaults.
  static ZodConfig default_config() { return ZodConfig{}; }
  // A deep, independent copy.
  [[nodiscard]] ZodConfig clone() const { return *this; }

  // The record as a JSON object with the 26 keys in declaration order.
  // `capsule_opacity` appears in its shortest single-precision form (0.7). A
  // non-finite `capsule_opacity` or `hourly_rate` (which no reader accepts)
  // is written as its in-code default, so the text always reads back.
  [[nodiscard]] std::string to_json() const;
  // The same object as an in-memory value (keys in the value's own order).
  [[nodiscard]] json::Value to_value() const;

  // Reads a record. Absent fields take the in-code defaults, except that an
  // absent `output_mode_migrated` reads as false (records written before the
  // output-mode migration existed). The first member of the wrong type fails
  // the whole read. `duplicates` comes from json::parse when the value was
  // parsed from text.
  [[nodiscard]] static Result<ZodConfig> from_value(const json::Value& value,
                                                    const json::Duplicates* duplicates = nullptr);

  // Reads a record in which absent fields keep the values of `base`, the
  // two flags `output_mode_migrated` and `is_supporter` included. For
  // updates from the page, whose record may lack fields the page does not
  // know, so that they never reset stored values.
  [[nodiscard]] static Result<ZodConfig> from_value_over(const json::Value& value, const ZodConfig& base,
                                                         const json::Duplicates* duplicates = nullptr);

  // Reads every field present in `r` into `out`.
  static void read_fields(json::RecordReader& r, ZodConfig& out);

  // The one list of the fields: calls f(key, config.field...) for each field
  // in declaration order, with that field of every config given (none, one
  // or several). Reading, writing and the check of kFields all follow it, so
  // a new field is added here and in kFields (the build checks that both
  // agree) and nowhere else.
  template <class F, class... Configs>
  static constexpr void for_each_field(F&& f, Configs&... c) {
    f(std::string_view("stt_provider"), c.stt_provider...);
    f(std::string_view("stt_api_key"), c.stt_api_key...);
    f(std::string_view("stt_language"), c.stt_language...);
    f(std::string_view("llm_provider"), c.llm_provider...);
    f(std::string_view("llm_api_key"), c.llm_api_key...);
    f(std::string_view("llm_model"), c.llm_model...);
    f(std::string_view("llm_base_url"), c.llm_base_url...);
    f(std::string_view("polish_enabled"), c.polish_enabled...);
    f(std::string_view("translate_enabled"), c.translate_enabled...);
    f(std::string_view("target_lang"), c.target_lang...);
    f(std::string_view("hotkey"), c.hotkey...);
    f(std::string_view("hotkey_mode"), c.hotkey_mode...);
    f(std::string_view("output_mode"), c.output_mode...);
    f(std::string_view("selected_text_enabled"), c.selected_text_enabled...);
    f(std::string_view("theme"), c.theme...);
    f(std::string_view("auto_start"), c.auto_start...);
    f(std::string_view("close_to_tray"), c.close_to_tray...);
    f(std::string_view("start_minimized"), c.start_minimized...);
    f(std::string_view("max_recording_seconds"), c.max_recording_seconds...);
    f(std::string_view("ui_language"), c.ui_language...);
    f(std::string_view("capsule_auto_hide"), c.capsule_auto_hide...);
    f(std::string_view("capsule_opacity"), c.capsule_opacity...);
    f(std::string_view("hourly_rate"), c.hourly_rate...);
    f(std::string_view("currency"), c.currency...);
    f(std::string_view("is_supporter"), c.is_supporter...);
    f(std::string_view("output_mode_migrated"), c.output_mode_migrated...);
  }

  friend bool operator==(const ZodConfig&, const ZodConfig&) = default;
};

}  // namespace quor
