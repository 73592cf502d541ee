#pragma once
// The database file "quor_varnu.db" shared by the three stores: the exact
// schema and statement texts, and one connection behind its own mutex.
//
// Every statement the program runs against the file is one of the constants
// below; user values only ever reach SQLite as bound parameters.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "storage/sqlite.h"

namespace quor::db {

inline constexpr std::string_view kFileName = "quor_varnu.db";

// The number of history rows kept after each insert.
inline constexpr std::int64_t kHistoryKeep = 5000;

inline constexpr std::string_view kJournalModeWal = "PRAGMA journal_mode=WAL;";
// Room for the whole history table at its cap (about 4 MB), so the prune's
// walk over the ids stays in memory instead of re-reading the file each time.
// The cache only grows as pages are used.
inline constexpr std::string_view kCacheSize = "PRAGMA cache_size=-16384;";

inline constexpr std::string_view kCreateHistory =
    "CREATE TABLE IF NOT EXISTS history (\n"
    "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                created_at TEXT NOT NULL,\n"
    "                zod_name TEXT NOT NULL DEFAULT '',\n"
    "                zod_dera TEXT NOT NULL DEFAULT '',\n"
    "                raw_text TEXT NOT NULL DEFAULT '',\n"
    "                polished_text TEXT NOT NULL DEFAULT '',\n"
    "                language TEXT,\n"
    "                duration_ms INTEGER\n"
    "            );";

inline constexpr std::string_view kCreateDictionary =
    "CREATE TABLE IF NOT EXISTS dictionary (\n"
    "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                word TEXT NOT NULL,\n"
    "                pronunciation TEXT\n"
    "            );";

inline constexpr std::string_view kCreateSnippets =
    "CREATE TABLE IF NOT EXISTS snippets (\n"
    "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                trigger TEXT NOT NULL UNIQUE,\n"
    "                body TEXT NOT NULL,\n"
    "                created_at TEXT NOT NULL DEFAULT ''\n"
    "            );";

inline constexpr std::string_view kInsertHistory =
    "INSERT INTO history (created_at, zod_name, zod_dera, raw_text, polished_text, language, duration_ms)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Keeps the ?1 rows with the largest ids. Ids are unique, so "every id up to
// the (?1+1)-th largest" is exactly "every id not among the ?1 largest"; this
// form walks the id order once and deletes by range instead of testing each
// row against a temporary set, which made every insert cost milliseconds.
// Fewer than ?1+1 rows: the subquery is NULL and nothing is deleted.
inline constexpr std::string_view kPruneHistory =
    "DELETE FROM history WHERE id <= (SELECT id FROM history ORDER BY id DESC LIMIT 1 OFFSET ?1)";
inline constexpr std::string_view kSelectHistoryPage =
    "SELECT id, created_at, zod_name, zod_dera, raw_text, polished_text, language, duration_ms\n"
    "             FROM history ORDER BY id DESC LIMIT ?1 OFFSET ?2";
inline constexpr std::string_view kClearHistory = "DELETE FROM history";
inline constexpr std::string_view kSelectStatsRows = "SELECT created_at, polished_text, raw_text FROM history";
inline constexpr std::string_view kSelectTimeStatsRows =
    "SELECT created_at, polished_text, raw_text, duration_ms FROM history";

inline constexpr std::string_view kInsertDictionary = "INSERT INTO dictionary (word, pronunciation) VALUES (?1, ?2)";
inline constexpr std::string_view kSelectDictionary = "SELECT id, word, pronunciation FROM dictionary";
inline constexpr std::string_view kSelectDictionaryWords = "SELECT word, pronunciation FROM dictionary";
inline constexpr std::string_view kDeleteDictionary = "DELETE FROM dictionary WHERE id = ?1";

inline constexpr std::string_view kInsertSnippet =
    "INSERT INTO snippets (trigger, body, created_at) VALUES (?1, ?2, ?3)";
inline constexpr std::string_view kSelectSnippets = "SELECT trigger, body FROM snippets ORDER BY id";
inline constexpr std::string_view kDeleteSnippet = "DELETE FROM snippets WHERE trigger = ?1";

// The tables of the file in the order start-up opens their stores, each with
// the statement that creates it.
struct TableUse {
  std::string_view name;
  std::string_view create;
};

inline constexpr TableUse kTables[] = {
    {"history", kCreateHistory},
    {"dictionary", kCreateDictionary},
    {"snippets", kCreateSnippets},
};

// The first table of kTables whose CREATE cannot run on the file, and
// SQLite's reason. A file that cannot be opened at all, is no database or is
// not a regular file is a fault of the first table.
struct TableFault {
  std::size_t table;  // index into kTables
  Error error;
};

// Checks, before any store writes to the database file at `path`, that the
// CREATE of every table in kTables can run on it: no index holds
// a table's name and the file is a database. A table or view that already
// has the name passes (its CREATE does nothing), whatever its columns. A
// missing file passes: the stores make it. A path that is not a regular file
// (a FIFO, a device) fails at once without being opened, and so does a file
// whose -journal, -wal or -shm file is not one; SQLite keeps those beside
// the file a link names, and that is where they are looked for.
//
// The file is read as SQLite's normal open sees it: read-write, under its
// locks, so a program writing the file at the same time is waited for (up to
// the busy timeout), and after SQLite rolled back a hot journal that a cut
// commit left beside it. Nothing else is written; a -wal file beside the
// file is read and left as it is, neither copied into the file nor removed,
// and SQLite may add the -shm file.
//
// Thread safety: any thread; a connection of its own, closed on return.
[[nodiscard]] std::optional<TableFault> check_tables(const std::filesystem::path& path,
                                                     const sqlite::OpenOptions& options = {});

// One connection to the database file behind a mutex: the storage of each
// store. Locking gives exclusive use of the connection for one or more
// statements; holders never do anything slow (network, other locks) while
// they hold it.
//
// Thread safety: any thread; lock() serialises use of the connection.
class GuardedConnection {
 public:
  // Opens the file, sets the busy timeout, switches the journal to WAL and
  // runs `create_table`; each waits up to the busy timeout for a lock another
  // connection holds. Any failure closes the connection and returns SQLite's
  // error text. Start-up runs check_tables first, so that nothing is
  // written to a file one of the stores would then refuse.
  [[nodiscard]] static Result<std::unique_ptr<GuardedConnection>> open(const std::filesystem::path& path,
                                                                       std::string_view create_table,
                                                                       const sqlite::OpenOptions& options = {});

  // Exclusive use of the connection while the returned object lives.
  class Locked {
   public:
    sqlite::Connection& operator*() const { return *conn_; }
    sqlite::Connection* operator->() const { return conn_; }

   private:
    friend class GuardedConnection;
    Locked(std::mutex& m, sqlite::Connection& c) : lock_(m), conn_(&c) {}
    std::unique_lock<std::mutex> lock_;
    sqlite::Connection* conn_;
  };
  [[nodiscard]] Locked lock() { return Locked(mutex_, conn_); }

  explicit GuardedConnection(sqlite::Connection conn) : conn_(std::move(conn)) {}
  GuardedConnection(const GuardedConnection&) = delete;
  GuardedConnection& operator=(const GuardedConnection&) = delete;

 private:
  std::mutex mutex_;
  sqlite::Connection conn_;
};

// Steps `stmt` to its end and reads every row with `read` (a function of the
// statement returning Result<Row>). The first failure of a step or a read
// fails the whole call: no partial list. `expected` rows get room at once.
template <class Read>
auto collect_rows(sqlite::Statement& stmt, Read read, std::size_t expected = 0)
    -> Result<std::vector<typename std::invoke_result_t<Read, const sqlite::Statement&>::value_type>> {
  using Row = typename std::invoke_result_t<Read, const sqlite::Statement&>::value_type;
  std::vector<Row> rows;
  rows.reserve(expected);
  for (;;) {
    auto more = stmt.step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return rows;
    auto row = read(std::as_const(stmt));
    if (!row) return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// Prepares `sql` (a statement without parameters) and collects its rows.
template <class Read>
auto query_all(sqlite::Connection& conn, std::string_view sql, Read read)
    -> decltype(collect_rows(std::declval<sqlite::Statement&>(), read)) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt.error()));
  return collect_rows(*stmt, std::move(read));
}

}  // namespace quor::db
