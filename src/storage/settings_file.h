#pragma once
// SettingsFile: the key-value store file "settings.json" in the application
// data folder, one JSON object whose members are the store's keys
// ("zod_config", "window_state", "onboarding_completed"). One instance is
// shared by every user in the process, so each key written by one of them
// survives the saves of the others.
//
// The file is opened once, at the first access; later accesses work on the
// in-memory copy. A missing file opens as an empty store. A path that names
// no regular file (a named pipe, a device, a folder; a link is followed) is
// looked at without being opened, since a pipe would wait for a writer and a
// device may never end. Such a path, a file that cannot be read, or one that
// does not hold one JSON object (a syntax error, a cut-off end, a comment,
// invalid UTF-8, an array at the top), is a store that cannot be opened, and
// stays so for the whole run: every get, set and save fails with an error
// that names the file and, for a parse error, the line and column. So is a
// file that gives one key of the top object twice (the store would keep one
// and a save drop the other; the error names the key), and a file whose
// content the owner's check refuses (a settings record with a member of the
// wrong type, or a setting given twice): the program runs on its defaults
// then, and a save would write them over the user's other settings.
// A key given twice deeper, inside an entry, is left to the entry's reader:
// get() hands out the last of the two, get_document() also says which keys
// were given twice.
// Nothing is ever written over such a file, so the user can repair it by
// hand; reopen() then reads it again and, when it can now be used, the store
// works on it from then on.
//
// Saves write the whole store through a temporary file that is flushed and
// renamed over "settings.json" (mode 0600), so a crash leaves either the old
// or the new file; the folder is created with mode 0700 when missing. When
// "settings.json" is a symbolic link, the save replaces the file at the end
// of its links (each relative one read against its own folder), or makes it
// when it is missing, and the links stay.
//
// Thread safety: every member may be called from any thread. Saves are
// serialised, and each writes the content as it is when its write begins.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_record.h"

namespace quor {

inline constexpr std::string_view kSettingsFileName = "settings.json";

// Line and column (both from 1, the column counted in bytes) of the byte at
// `offset` in `text`.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};
[[nodiscard]] TextPosition position_in(std::string_view text, std::size_t offset);

// Why the file cannot be used: the whole error text (the one every access
// fails with), the cause alone (the system's or the parser's text), and
// where in the file the parser stopped, when it did.
struct SettingsFileFailure {
  Error error;
  std::string reason;
  std::optional<TextPosition> at;
};

// Looks at a file's content (a JSON object) once it parsed, with the keys
// that its objects gave twice: none when it can be used, else why not.
// Called with the store's lock held: it must not call back into the store.
using SettingsContentCheck =
    std::function<std::optional<std::string>(const json::Value& content, const json::Duplicates& duplicates)>;

class SettingsFile {
 public:
  // `dir` is the application data folder; the file is dir/"settings.json".
  // `check`, when given, is asked about every content read from the file.
  explicit SettingsFile(std::filesystem::path dir, SettingsContentCheck check = {});

  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Reads the file unless that was tried already. Fails when the file exists
  // but could not be read or parsed; the failure is the same at every call.
  [[nodiscard]] Status open();
  // Reads the file again when it could not be used until now (a file that
  // opened is left as it is); the outcome is then what every later access
  // gets. True when this call made the store usable.
  [[nodiscard]] Result<bool> reopen();
  // Why the file cannot be used, after a failed open; none while it can be
  // (or was not opened yet).
  [[nodiscard]] std::optional<SettingsFileFailure> failure();

  // A copy of the value under `key`; none when absent.
  [[nodiscard]] Result<std::optional<json::Value>> get(std::string_view key);
  // The same copy with the keys that its objects gave twice in the file (the
  // copy holds the last of each), for a reader that refuses them; a value
  // set since the file was read has none.
  [[nodiscard]] Result<std::optional<json::Document>> get_document(std::string_view key);
  // Sets `key` in memory; save() writes it.
  [[nodiscard]] Status set(std::string_view key, json::Value value);
  // Writes the store to its file now.
  [[nodiscard]] Status save();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  Status open_locked();
  // Fails with the cause alone and, for a parse error, where it is; the
  // caller adds the file's name and what is left undone.
  Status read_file_locked();
  Status refuse(std::string reason, std::optional<TextPosition> at = std::nullopt);

  std::filesystem::path dir_;
  std::filesystem::path path_;
  const SettingsContentCheck check_;
  std::mutex write_mutex_;  // serialises saves; taken before mutex_
  std::mutex mutex_;        // guards the members below
  bool opened_ = false;     // open was tried; failure_ holds its failure
  std::optional<SettingsFileFailure> failure_;
  json::Value content_ = json::Value::object();
  json::Duplicates duplicates_;  // keys given twice inside the entries of content_
};

}  // namespace quor
