/*
 * Merges the settings file, the credential store and the shipped model defaults into one cached
 * record. load_fresh() works in a fixed order: file record, keys, migrations, write-back, then
 * defaults; load() and reload() put its result in the cache. Store access runs under save_mutex_,
 * while cache_mutex_ is held just long enough to copy or replace the record. persist_config()
 * serves both the migrations and save(), and strips the keys on the way to the file.
 */
#include "storage/config_manager.h"

#include "core/log.h"
#include "core/unicode.h"

namespace quor {
namespace {

constexpr std::string_view kTarget = "quor_varnu::storage";
constexpr std::string_view kRetiredLlmModel = "llama-3.3-70b-versatile";
constexpr std::string_view kCurrentLlmModel = "openai/gpt-oss-120b";
constexpr std::string_view kChatCompletions = "/chat/completions";

}  // namespace

ConfigManager::ConfigManager(SettingsFile& store, const ServiceKeys& keys, DefaultModelsOnce& default_models)
    : store_(store), keys_(keys), default_models_(default_models) {}

Result<ZodConfig> ConfigManager::load() {
  {
    // Released at the end of the block: held while waiting for save_mutex_ below, it could
    // deadlock with save(), which takes the two in the opposite order.
    std::lock_guard lock(cache_mutex_);
    if (cache_) return *cache_;
  }
  std::lock_guard serial(save_mutex_);
  {
    // A save or another first load may have filled the cache meanwhile.
    std::lock_guard lock(cache_mutex_);
    if (cache_) return *cache_;
  }
  ZodConfig record = load_fresh();
  std::lock_guard lock(cache_mutex_);
  cache_ = record;
  return record;
}

Result<ZodConfig> ConfigManager::reload() {
  std::lock_guard serial(save_mutex_);
  // Runs without cache_mutex_, so load() keeps answering the old record until the new one is
  // complete.
  ZodConfig record = load_fresh();
  std::lock_guard lock(cache_mutex_);
  cache_ = record;
  return record;
}

ZodConfig ConfigManager::load_fresh() {
  ZodConfig record;
  // Remembered for the write-back below: when the store did not open, the record holds defaults,
  // which must not be written over the file.
  const bool store_open = store_.open().has_value();
  if (store_open) {
    auto value = store_.get(kZodConfigKey);
    if (value && *value) {
      // An unreadable record gives the defaults (a store checked with
      // zod_config_problem does not open with one).
      if (auto read = ZodConfig::from_value(**value)) record = std::move(*read);
    }
  }

  bool migrated_key = false;
  for (std::string_view name : kApiKeyNames) {
    std::string from_file = api_key_field(record, name);
    auto stored = keys_.read_api_key(name);
    // On a failed read the record keeps whatever key the file gave.
    if (!stored) {
      log::warn(kTarget, "keychain read failed for {}: {}", name, stored.error().what());
    } else if (*stored) {
      // A key in the credential store wins over one in the file.
      set_api_key_field(record, name, std::move(**stored));
    } else if (!from_file.empty()) {
      if (auto w = keys_.write_api_key(name, from_file); !w) {
        log::warn(kTarget, "failed to migrate {} to keychain: {}", name, w.error().what());
      } else {
        log::info(kTarget, "migrated {} from settings.json to OS keychain", name);
        // Forces the write-back even when no migration changed the record, because that is what
        // removes the key's old copy from the file.
        migrated_key = true;
      }
    }
  }

  bool changed = migrate_output_mode(record);
  // The call stands left of || so that it runs even when the output mode has changed; the other
  // way round, short-circuiting would skip it.
  changed = migrate_llm_model(record) || changed;
  if (store_open && (migrated_key || changed)) {
    if (auto p = persist_config(store_, record); !p)
      log::warn(kTarget, "failed to persist migrated settings.json: {}", p.error().what());
  }

  // Filled after persisting: these values reach the file with a later save.
  if (const auto& defaults = default_models_.get()) apply_default_models(record, *defaults);
  return record;
}

Status ConfigManager::save(const ZodConfig& record) {
  std::lock_guard serial(save_mutex_);
  {
    std::lock_guard lock(cache_mutex_);
    // Set before the slow writes, so load() answers the new record while they are still running.
    cache_ = record;
  }
  std::optional<Error> key_error;
  for (std::string_view name : kApiKeyNames) {
    if (auto w = keys_.write_api_key(name, api_key_field(record, name)); !w) {
      log::warn(kTarget, "keychain write failed for {}: {}", name, w.error().what());
      // The first error is kept for the caller, and the loop goes on so that a failure on one key
      // does not stop the other or the file write.
      if (!key_error) key_error = std::move(w.error());
    }
  }
  if (auto p = persist_config(store_, record); !p) return p;
  if (key_error) return fail(std::move(*key_error));
  return {};
}

std::optional<std::string> zod_config_problem(const json::Value& content, const json::Duplicates& duplicates) {
  auto it = content.find(kZodConfigKey);
  if (it == content.end()) return std::nullopt;
  auto read = ZodConfig::from_value(*it, &duplicates);
  if (read) return std::nullopt;
  return fmt::format("\"{}\": {}", kZodConfigKey, read.error().what());
}

Status persist_config(SettingsFile& store, const ZodConfig& record) {
  // The keys are emptied in a copy, since load_fresh() goes on to return its record with the keys
  // in it.
  ZodConfig copy = record;
  copy.stt_api_key.clear();
  copy.llm_api_key.clear();
  if (auto s = store.open(); !s) return fail(fmt::format("Failed to open store: {}", s.error().what()));
  if (auto s = store.set(kZodConfigKey, copy.to_value()); !s)
    return fail(fmt::format("Failed to open store: {}", s.error().what()));
  if (auto s = store.save(); !s) return fail(s.error().what());
  return {};
}

bool migrate_output_mode(ZodConfig& record) {
  if (record.output_mode_migrated) return false;
  // Set before the mode is compared, so a record already on "clipboard" also counts as changed and
  // gets its flag saved. A different mode chosen later is then left alone.
  record.output_mode_migrated = true;
  if (record.output_mode == "clipboard") return true;
  log::info(kTarget, "migrating output_mode {} -> clipboard (keyboard emulation corrupts text in WinUI apps)",
            record.output_mode);
  record.output_mode = "clipboard";
  return true;
}

bool migrate_llm_model(ZodConfig& record) {
  // Needs no flag: once replaced, the name no longer matches.
  if (record.llm_model != kRetiredLlmModel) return false;
  log::info(kTarget, "migrating llm_model {} -> {} (decommissioned by the provider)", record.llm_model,
            kCurrentLlmModel);
  record.llm_model = std::string(kCurrentLlmModel);
  return true;
}

std::string api_key_field(const ZodConfig& record, std::string_view name) {
  if (name == "stt_api_key") return record.stt_api_key;
  if (name == "llm_api_key") return record.llm_api_key;
  return {};
}

void set_api_key_field(ZodConfig& record, std::string_view name, std::string text) {
  if (name == "stt_api_key") {
    record.stt_api_key = std::move(text);
  } else if (name == "llm_api_key") {
    record.llm_api_key = std::move(text);
  }
}

void apply_default_models(ZodConfig& record, const DefaultModels& defaults) {
  // load_fresh() calls this after migrate_llm_model(), so a model name filled in here is taken as
  // it stands.
  if (unicode::trim(record.llm_model).empty()) record.llm_model = defaults.cleanup_llm.model;
  if (unicode::trim(record.llm_base_url).empty()) {
    std::string_view endpoint = defaults.cleanup_llm.endpoint;
    // An endpoint ending in "/v1/chat/completions" leaves a base ending in "/v1"; one without the
    // suffix is kept whole.
    if (endpoint.ends_with(kChatCompletions)) endpoint.remove_suffix(kChatCompletions.size());
    record.llm_base_url = std::string(endpoint);
  }
  if (unicode::trim(record.stt_language).empty()) record.stt_language = defaults.stt.default_language;
}

}  // namespace quor
