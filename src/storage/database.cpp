#include "storage/database.h"

namespace quor::db {

namespace {

Result<bool> has_table_named(sqlite::Connection& conn, std::string_view name) {
  auto stmt = conn.prepare(kCountTablesNamed);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto r = stmt->bind(1, name); !r) return fail(std::move(r.error()));
  auto row = stmt->step();
  if (!row) return fail(std::move(row.error()));
  if (!*row) return fail("no count of tables");
  auto count = stmt->column_int64(0);
  if (!count) return fail(std::move(count.error()));
  return *count > 0;
}

}  // namespace

Status check_tables(const std::filesystem::path& path, const sqlite::OpenOptions& options) {
  std::error_code ec;
  const bool present = std::filesystem::exists(path, ec);
  if (!present && !ec) return {};
  // Statements are only prepared, never stepped: preparing reads the
  // schema and finds every fault of a name or a column, and writes nothing.
  sqlite::OpenOptions reading = options;
  reading.access = std::filesystem::exists(path.native() + "-wal", ec) ? sqlite::OpenOptions::Access::kReadOnly
                                                                       : sqlite::OpenOptions::Access::kUnchanging;
  auto conn = sqlite::Connection::open(path, reading);
  if (!conn) return fail(std::move(conn.error()));
  for (const TableUse& table : kTables) {
    if (auto create = conn->prepare(table.create); !create) return fail(std::move(create.error()));
    auto exists = has_table_named(*conn, table.name);
    if (!exists) return fail(std::move(exists.error()));
    if (!*exists) continue;
    for (std::string_view sql : table.statements) {
      if (auto stmt = conn->prepare(sql); !stmt) return fail(std::move(stmt.error()));
    }
  }
  return {};
}

Result<std::unique_ptr<GuardedConnection>> GuardedConnection::open(const std::filesystem::path& path,
                                                                   std::string_view create_table,
                                                                   const sqlite::OpenOptions& options) {
  // Before the first write below (the switch to WAL writes the file's header).
  if (auto usable = check_tables(path, options); !usable) return fail(std::move(usable.error()));
  auto conn = sqlite::Connection::open(path, options);
  if (!conn) return fail(std::move(conn.error()));
  // On any failure below `conn` goes out of scope and closes the handle.
  if (auto r = conn->execute(kJournalModeWal); !r) return fail(std::move(r.error()));
  // With a write-ahead log, syncing at checkpoints instead of at every commit
  // keeps the database consistent after a crash or power cut (a power cut may
  // lose the newest commits, never corrupt older ones) and makes the per-
  // dictation history insert several times cheaper.
  if (auto r = conn->execute(kSynchronousNormal); !r) return fail(std::move(r.error()));
  if (auto r = conn->execute(kCacheSize); !r) return fail(std::move(r.error()));
  if (auto r = conn->execute(create_table); !r) return fail(std::move(r.error()));
  return std::make_unique<GuardedConnection>(std::move(*conn));
}

}  // namespace quor::db
