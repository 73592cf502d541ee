#pragma once
// SettingsFile: the key-value store file "settings.json" in the application
// data folder, one JSON object whose members are the store's keys
// ("zod_config", "window_state", "onboarding_completed"). One instance is
// shared by every user in the process, so each key written by one of them
// survives the saves of the others.
//
// The file is read once, at the first access that succeeds; later accesses
// work on the in-memory copy. A file that holds no JSON object (corrupt,
// truncated, empty) opens as an empty store and stays on disk untouched until
// the next save replaces it. A file that exists but cannot be read is an
// error, and nothing is written over it until it could be read.
//
// Saves write the whole store through a temporary file that is flushed and
// renamed over "settings.json" (mode 0600), so a crash leaves either the old
// or the new file; the folder is created with mode 0700 when missing.
//
// Thread safety: every member may be called from any thread. Saves are
// serialised, and each writes the content as it is when its write begins.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_record.h"

namespace quor {

inline constexpr std::string_view kSettingsFileName = "settings.json";

class SettingsFile {
 public:
  // `dir` is the application data folder; the file is dir/"settings.json".
  explicit SettingsFile(std::filesystem::path dir);

  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Reads the file unless it has been read already. Fails only when the file
  // exists but cannot be read.
  [[nodiscard]] Status open();

  // A copy of the value under `key`; none when absent.
  [[nodiscard]] Result<std::optional<json::Value>> get(std::string_view key);
  // Sets `key` in memory; save() writes it.
  [[nodiscard]] Status set(std::string_view key, json::Value value);
  // Writes the store to its file now.
  [[nodiscard]] Status save();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  Status open_locked();

  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::mutex write_mutex_;  // serialises saves; taken before mutex_
  std::mutex mutex_;        // guards the members below
  bool loaded_ = false;
  json::Value content_ = json::Value::object();
};

}  // namespace quor
