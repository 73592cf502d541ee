#pragma once
// Voice snippets: the `snippets` table and the `Snippet` record that both
// the page and the pipeline's snippet expansion take.
//
// JSON: Snippet converts to nlohmann::ordered_json as {"trigger", "body"} in
// that order; nothing reads it back.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "storage/database.h"
#include "storage/sqlite.h"

namespace quor {

struct Snippet {
  std::string trigger;  // stored trimmed and lower-cased
  std::string body;

  friend bool operator==(const Snippet&, const Snippet&) = default;
};

void to_json(nlohmann::ordered_json& j, const Snippet& s);

// Reads the current row of the snippet list query (two texts).
[[nodiscard]] Result<Snippet> read_snippet_row(const sqlite::Statement& row);

// Owner of one connection to the database file, used for the `snippets`
// table. Values are stored as given: normalising the trigger and the limits
// are the caller's.
//
// Thread safety: any thread. Each operation holds the store's lock only for
// its statement and the reading of its rows.
class SnippetStore {
 public:
  [[nodiscard]] static Result<std::unique_ptr<SnippetStore>> open(const std::filesystem::path& db_path,
                                                                  const sqlite::OpenOptions& options = {});

  // Adds a snippet stamped with `now` in local time. A trigger that exists
  // already fails with SQLite's unique-constraint message.
  [[nodiscard]] Status add(std::string_view trigger, std::string_view body,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // Every snippet in the order they were added; the first failure (prepare,
  // step or an unreadable row) fails the whole call.
  [[nodiscard]] Result<std::vector<Snippet>> list();
  // Deletes the snippet with exactly this trigger; succeeds also when none.
  [[nodiscard]] Status remove(std::string_view trigger);

  explicit SnippetStore(std::unique_ptr<db::GuardedConnection> conn) : conn_(std::move(conn)) {}

 private:
  std::unique_ptr<db::GuardedConnection> conn_;
};

}  // namespace quor
