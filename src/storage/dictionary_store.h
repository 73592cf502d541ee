#pragma once
// The user dictionary: the `dictionary` table, its record as the page
// receives it, and the words as the dictation pipeline takes them.
//
// JSON: DictionaryEntry converts to nlohmann::ordered_json as
// {"id", "word", "pronunciation"} in that order; nothing reads it back.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "storage/database.h"
#include "storage/sqlite.h"

namespace quor {

// One row of `dictionary` as the page receives it.
struct DictionaryEntry {
  std::int64_t id = 0;
  std::string word;
  std::optional<std::string> pronunciation;

  friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

// One word of the user's dictionary as the pipeline uses it.
struct DictionaryWord {
  std::string word;
  std::optional<std::string> pronunciation;

  friend bool operator==(const DictionaryWord&, const DictionaryWord&) = default;
};

void to_json(nlohmann::ordered_json& j, const DictionaryEntry& e);

// Reads the current row of the dictionary query (id, text, optional text).
[[nodiscard]] Result<DictionaryEntry> read_dictionary_row(const sqlite::Statement& row);

// Owner of one connection to the database file, used for the `dictionary`
// table. Words are stored as given: trimming and limits are the caller's.
//
// Thread safety: any thread. Each operation holds the store's lock only for
// its statement and the reading of its rows.
class DictionaryStore {
 public:
  [[nodiscard]] static Result<std::unique_ptr<DictionaryStore>> open(const std::filesystem::path& db_path,
                                                                     const sqlite::OpenOptions& options = {});

  // Adds a row; the same word may be added any number of times.
  [[nodiscard]] Status add(std::string_view word, const std::optional<std::string>& pronunciation);
  // Every row in the order the database returns them; a row that cannot be
  // read fails the whole call.
  [[nodiscard]] Result<std::vector<DictionaryEntry>> list();
  // Deletes the row with `id`; succeeds also when there is none.
  [[nodiscard]] Status remove(std::int64_t id);

  // The words for a dictation. Never fails: when the query cannot run the
  // list is empty, a row that cannot be read is skipped, and a failing step
  // ends the list with the rows read so far.
  [[nodiscard]] std::vector<DictionaryWord> list_words();

  explicit DictionaryStore(std::unique_ptr<db::GuardedConnection> conn) : conn_(std::move(conn)) {}

 private:
  std::unique_ptr<db::GuardedConnection> conn_;
};

}  // namespace quor
