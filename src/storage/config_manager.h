#pragma once
// ConfigManager: the settings of the running program. The first load reads
// the record under "zod_config" of "settings.json", takes the two service keys
// from the credential store, moves keys that older versions kept in the file
// over to the credential store, applies the migrations and fills empty model
// settings from the default model settings; the result is cached, and every
// later load returns a copy of the cache without touching the file or the
// credential store. A save replaces the cache, stores the keys and writes the
// record, without its keys, back to the file.
//
// Settings problems never stop the program: an unreadable file or record
// gives the in-code defaults; credential-store problems are logged as
// warnings and the values at hand are used. A file whose record cannot be
// read is a file that cannot be used (the store is built with
// zod_config_problem as its check), so no save or migration writes the
// defaults over the user's other settings.
//
// Thread safety: any thread but the UI thread (the first load and every save
// talk to the credential store). Saves, and the first load, are serialised by
// one mutex, so the cache and the file always hold the same save; the cache
// has a mutex of its own that is held only to copy or replace the record.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "shared_config/default_models.h"
#include "storage/service_keys.h"
#include "storage/settings_file.h"
#include "storage/zod_config.h"

namespace quor {

inline constexpr std::string_view kZodConfigKey = "zod_config";

class ConfigManager {
 public:
  ConfigManager(SettingsFile& store, const ServiceKeys& keys, DefaultModelsOnce& default_models);

  ConfigManager(const ConfigManager&) = delete;
  ConfigManager& operator=(const ConfigManager&) = delete;

  // The cached settings, or the freshly loaded ones on the first call.
  // Every problem inside falls back, so this never fails in practice.
  [[nodiscard]] Result<ZodConfig> load();

  // Loads the settings afresh, as the first load does, and caches them: for
  // a settings file that could not be read before and has been reopened.
  [[nodiscard]] Result<ZodConfig> reload();

  // Replaces the cache, stores both keys (an empty key deletes its entry) and
  // writes the record without keys. Fails with the file's error when the
  // record could not be written, and otherwise with the credential store's
  // error when a key could not be stored anywhere; either way the cache
  // already holds the new record. A key is never written to the file.
  [[nodiscard]] Status save(const ZodConfig& record);

 private:
  ZodConfig load_fresh();

  SettingsFile& store_;
  const ServiceKeys& keys_;
  DefaultModelsOnce& default_models_;
  std::mutex save_mutex_;   // serialises saves and the first load; taken before cache_mutex_
  std::mutex cache_mutex_;  // guards cache_ only
  std::optional<ZodConfig> cache_;
};

// The settings file's check: why the record under "zod_config" cannot be read
// (the reader's text after the key), none when it reads or is absent. A
// setting given twice is such a fault; a member the record does not read is
// skipped whatever it holds, given twice or not.
[[nodiscard]] std::optional<std::string> zod_config_problem(const json::Value& content,
                                                            const json::Duplicates& duplicates);

// Writes the record with both key fields emptied under "zod_config" and saves
// the file. Errors: "Failed to open store: {}", or the file's error text.
[[nodiscard]] Status persist_config(SettingsFile& store, const ZodConfig& record);

// Moves a record whose `output_mode_migrated` is false to "clipboard" output
// once and sets the flag; true when the record changed.
bool migrate_output_mode(ZodConfig& record);
// Replaces the retired chat model "llama-3.3-70b-versatile"; true when the
// record changed.
bool migrate_llm_model(ZodConfig& record);

// The key field by its name ("stt_api_key", "llm_api_key"); empty for other
// names.
[[nodiscard]] std::string api_key_field(const ZodConfig& record, std::string_view name);
// Replaces the key field by its name; other names change nothing.
void set_api_key_field(ZodConfig& record, std::string_view name, std::string text);

// Fills `llm_model`, `llm_base_url` (the endpoint without "/chat/completions")
// and `stt_language` when they hold nothing but white space.
void apply_default_models(ZodConfig& record, const DefaultModels& defaults);

}  // namespace quor
