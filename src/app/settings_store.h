#pragma once
// The shell's view of "settings.json": one key at a time, each write saved at
// once, through the SettingsFile object that the settings manager also uses,
// so neither overwrites the other's keys.
//
// Thread safety: any thread (SettingsFile guards itself).

#include "app/app_state.h"
#include "storage/settings_file.h"

namespace quor::app {

class SettingsFileStore final : public KeyValueStore {
 public:
  explicit SettingsFileStore(SettingsFile& file) : file_(file) {}
  Result<std::optional<nlohmann::json>> get(std::string_view key) override { return file_.get(key); }
  Result<std::optional<json::Document>> get_document(std::string_view key) override { return file_.get_document(key); }
  Status set(std::string_view key, nlohmann::json value) override {
    if (auto s = file_.set(key, std::move(value)); !s) return s;
    return file_.save();
  }

 private:
  SettingsFile& file_;  // owned by AppState, outlives this view
};

}  // namespace quor::app
