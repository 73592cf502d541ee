/*
 * Runs snippet reads and writes as SQL on one connection shared behind a lock. Adding and removing
 * each lock it, prepare a statement, bind the values and run it, while listing passes
 * read_snippet_row to the query helper to build the records. The first error ends the call.
 */
#include "storage/snippet_store.h"

#include "core/time.h"

namespace quor {

void to_json(nlohmann::ordered_json& j, const Snippet& s) {
  j = nlohmann::ordered_json::object();
  j["trigger"] = s.trigger;
  j["body"] = s.body;
}

// Relies on the select list giving the trigger first and the body second; NULL or invalid UTF-8 in
// either fails the row.
Result<Snippet> read_snippet_row(const sqlite::Statement& s) {
  auto trigger = s.column_text(0);
  if (!trigger) return fail(std::move(trigger.error()));
  auto body = s.column_text(1);
  if (!body) return fail(std::move(body.error()));
  return Snippet{std::move(*trigger), std::move(*body)};
}

Result<std::unique_ptr<SnippetStore>> SnippetStore::open(const std::filesystem::path& db_path,
                                                         const sqlite::OpenOptions& options) {
  auto conn = db::GuardedConnection::open(db_path, db::kCreateSnippets, options);
  if (!conn) return fail(std::move(conn.error()));
  // make_unique constructs from outside the class, so the constructor must stay public.
  return std::make_unique<SnippetStore>(std::move(*conn));
}

Status SnippetStore::add(std::string_view trigger, std::string_view body, std::chrono::system_clock::time_point now) {
  const std::string created_at = local_timestamp(now);
  // Declared before the statement, so the statement is finalised while the lock is still held.
  auto conn = conn_->lock();
  auto stmt = conn->prepare(db::kInsertSnippet);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto r = stmt->bind(1, trigger); !r) return r;
  if (auto r = stmt->bind(2, body); !r) return r;
  if (auto r = stmt->bind(3, created_at); !r) return r;
  return stmt->run();
}

Result<std::vector<Snippet>> SnippetStore::list() {
  auto conn = conn_->lock();
  return db::query_all(*conn, db::kSelectSnippets, read_snippet_row);
}

Status SnippetStore::remove(std::string_view trigger) {
  auto conn = conn_->lock();
  auto stmt = conn->prepare(db::kDeleteSnippet);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto r = stmt->bind(1, trigger); !r) return r;
  return stmt->run();
}

}  // namespace quor
