/*
 * Keeps the user's words in one SQLite table and hands them out in two ways, with different
 * answers to bad data. The editing side (add, list, remove) reports the first failure to its
 * caller. The dictation side logs failures and returns what it could read, so a damaged row costs
 * one word and not the dictation. Each operation locks the shared connection, prepares a statement
 * from database.h, binds its values and steps it, all under that one lock.
 */
#include "storage/dictionary_store.h"

#include "core/log.h"

namespace quor {

namespace {
constexpr std::string_view kTarget = "quor_varnu::storage";
}  // namespace

void to_json(nlohmann::ordered_json& j, const DictionaryEntry& e) {
  j = nlohmann::ordered_json::object();
  j["id"] = e.id;
  j["word"] = e.word;
  // Both arms are built as JSON values because a conditional needs one type. A missing
  // pronunciation stays in the object as null.
  j["pronunciation"] = e.pronunciation ? nlohmann::ordered_json(*e.pronunciation) : nlohmann::ordered_json(nullptr);
}

// The column numbers follow the order in kSelectDictionary (id, word, pronunciation); change both
// together.
Result<DictionaryEntry> read_dictionary_row(const sqlite::Statement& s) {
  auto id = s.column_int64(0);
  if (!id) return fail(std::move(id.error()));
  auto word = s.column_text(1);
  if (!word) return fail(std::move(word.error()));
  auto pronunciation = s.column_optional_text(2);
  if (!pronunciation) return fail(std::move(pronunciation.error()));
  return DictionaryEntry{*id, std::move(*word), std::move(*pronunciation)};
}

Result<std::unique_ptr<DictionaryStore>> DictionaryStore::open(const std::filesystem::path& db_path,
                                                               const sqlite::OpenOptions& options) {
  auto conn = db::GuardedConnection::open(db_path, db::kCreateDictionary, options);
  if (!conn) return fail(std::move(conn.error()));
  return std::make_unique<DictionaryStore>(std::move(*conn));
}

Status DictionaryStore::add(std::string_view word, const std::optional<std::string>& pronunciation) {
  auto conn = conn_->lock();
  // Declared after `conn`, so it is destroyed first: the statement is gone before the mutex is
  // released.
  auto stmt = conn->prepare(db::kInsertDictionary);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto r = stmt->bind(1, word); !r) return r;
  if (auto r = stmt->bind(2, pronunciation); !r) return r;
  return stmt->run();
}

Result<std::vector<DictionaryEntry>> DictionaryStore::list() {
  auto conn = conn_->lock();
  return db::query_all(*conn, db::kSelectDictionary, read_dictionary_row);
}

Status DictionaryStore::remove(std::int64_t id) {
  auto conn = conn_->lock();
  auto stmt = conn->prepare(db::kDeleteDictionary);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto r = stmt->bind(1, id); !r) return r;
  return stmt->run();
}

std::vector<DictionaryWord> DictionaryStore::list_words() {
  std::vector<DictionaryWord> words;
  auto conn = conn_->lock();
  auto stmt = conn->prepare(db::kSelectDictionaryWords);
  if (!stmt) {
    log::warn(kTarget, "Dictionary words unavailable for this dictation: {}", stmt.error().chain());
    return words;
  }
  // Counted only for the log below: a step failing after 7 good and 2 unreadable rows reports 9.
  std::size_t skipped = 0;
  for (;;) {
    auto more = stmt->step();
    // A failed step finishes the statement; stepping on would restart the
    // query from its first row.
    if (!more) {
      log::warn(kTarget, "Dictionary word query stopped after {} rows: {}", words.size() + skipped,
                more.error().chain());
      break;
    }
    if (!*more) break;
    auto word = stmt->column_text(0);
    auto pronunciation = stmt->column_optional_text(1);
    if (!word || !pronunciation) {
      ++skipped;
      // When the word was read, the pronunciation must be what failed; when both failed, the
      // word's error is logged.
      log::warn(kTarget, "Skipped an unreadable dictionary row: {}",
                (word ? pronunciation.error() : word.error()).chain());
      continue;
    }
    words.push_back(DictionaryWord{std::move(*word), std::move(*pronunciation)});
  }
  return words;
}

}  // namespace quor
