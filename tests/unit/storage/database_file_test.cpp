// The database file as start-up meets it: the file is checked, then the three
// stores open one after another on it. A file on which a store's CREATE
// cannot run is refused before any of them writes to it (no journal switch,
// no table, no file beside it), naming the store; any other file opens as it
// always did, a table of another shape included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "core/paths.h"
#include "storage/dictionary_store.h"
#include "storage/history_store.h"
#include "storage/snippet_store.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The file checked, then the stores opened in start-up's order; the first
// failure ends it, as it ends set-up, with the name of the table it is about.
// All are closed again on return.
struct Refusal {
  std::string table;
  std::string reason;
};
std::optional<Refusal> open_in_startup_order(const fs::path& file) {
  if (auto fault = db::check_tables(file)) {
    return Refusal{std::string(db::kTables[fault->table].name), fault->error.what()};
  }
  auto history = HistoryStore::open(file);
  if (!history) return Refusal{"history", history.error().what()};
  auto dictionary = DictionaryStore::open(file);
  if (!dictionary) return Refusal{"dictionary", dictionary.error().what()};
  auto snippets = SnippetStore::open(file);
  if (!snippets) return Refusal{"snippets", snippets.error().what()};
  return std::nullopt;
}

std::string describe(const std::optional<Refusal>& refusal) {
  return refusal ? refusal->table + ": " + refusal->reason : "opened";
}

// Runs `sql` on a connection of its own, which is closed again.
void arrange(const fs::path& file, std::string_view sql) {
  auto conn = sqlite::Connection::open(file);
  ASSERT_TRUE(conn) << conn.error().what();
  auto done = conn->execute(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().what();
}

// A file the program made and used: WAL mode, its tables as `setup` leaves them.
void made_by_the_program(const fs::path& file, std::string_view setup) {
  const auto refusal = open_in_startup_order(file);
  ASSERT_FALSE(refusal) << describe(refusal);
  arrange(file, setup);
}

// The default file system of SQLite, except that a rollback journal is never
// deleted: a commit through it leaves the files a power cut leaves after the
// database's new pages were written and before the journal was gone. The
// next connection finds the journal hot and rolls the commit back.
sqlite3_vfs* journal_keeping_vfs() {
  static sqlite3_vfs* const vfs = [] {
    static sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs keeping = *base;
    keeping.zName = "quor-test-keep-journal";
    keeping.xDelete = [](sqlite3_vfs*, const char* name, int sync_dir) {
      if (std::string_view(name).ends_with("-journal")) return SQLITE_OK;
      return base->xDelete(base, name, sync_dir);
    };
    sqlite3_vfs_register(&keeping, 0);
    return &keeping;
  }();
  return vfs;
}

// Set, and waiters woken, once a connection through lock_watching_vfs() was
// refused the write lock on a database file because another holds it.
std::atomic<bool> write_lock_refused{false};

// The default file system of SQLite, except that it sets write_lock_refused.
sqlite3_vfs* lock_watching_vfs() {
  static sqlite3_vfs* const vfs = [] {
    static sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
    static sqlite3_io_methods methods{};
    static int (*base_lock)(sqlite3_file*, int) = nullptr;
    static sqlite3_vfs watching = *base;
    watching.zName = "quor-test-watch-locks";
    watching.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
      const int rc = base->xOpen(base, name, file, flags, out_flags);
      if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_MAIN_DB)) return rc;
      if (!base_lock) {
        methods = *file->pMethods;
        base_lock = methods.xLock;
        methods.xLock = [](sqlite3_file* f, int level) {
          const int locked = base_lock(f, level);
          if (level == SQLITE_LOCK_RESERVED && locked == SQLITE_BUSY) {
            write_lock_refused = true;
            write_lock_refused.notify_all();
          }
          return locked;
        };
      }
      file->pMethods = &methods;
      return rc;
    };
    sqlite3_vfs_register(&watching, 0);
    return &watching;
  }();
  return vfs;
}

// A file in rollback mode made by `before`, with `cut` committed after it so
// that only the hot journal beside the file leads back to `before`.
void cut_commit(const fs::path& file, std::string_view before, std::string_view cut) {
  arrange(file, before);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, journal_keeping_vfs()->zName), SQLITE_OK);
  char* message = nullptr;
  // One transaction: a later one would find the journal hot and roll back.
  const std::string sql = "BEGIN;" + std::string(cut) + "COMMIT;";
  const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK) << text;
  ASSERT_TRUE(fs::exists(file.string() + "-journal"));
}

// A file in rollback mode with the three tables and one history row.
std::string good_rollback_file() {
  return std::string(db::kCreateHistory) + std::string(db::kCreateDictionary) + std::string(db::kCreateSnippets) +
         "INSERT INTO history (created_at, raw_text) VALUES ('2024-01-01T00:00:00', 'kept');";
}

// The files a power cut leaves of a database the program had open, with a
// history row and then `sql` committed to its log only.
void left_by_a_power_cut(const fs::path& file, std::string_view sql) {
  test::TempDir other;
  const fs::path live = other / db::kFileName;
  auto store = HistoryStore::open(live);
  ASSERT_TRUE(store) << store.error().what();
  ASSERT_TRUE((*store)->insert_and_prune({"code", "Code", "kept", "kept", std::nullopt, std::nullopt}));
  // The store's connection stays open, so closing this one checkpoints nothing.
  arrange(live, sql);
  fs::copy_file(live, file);
  fs::copy_file(live.string() + "-wal", file.string() + "-wal");
}

// The data folder, named with the characters a URI gives a meaning to.
fs::path data_folder(const test::TempDir& dir) {
  const fs::path folder = dir / "a b?c=1#d%20e";
  fs::create_directories(folder);
  return folder;
}

// What stands at `path`: its bytes, "absent", or "not a regular file"
// (reading a FIFO would wait for a writer).
std::string contents_of(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) return "absent";
  if (!fs::is_regular_file(status)) return "not a regular file";
  return read_file(path).value_or("unreadable");
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::string text_of(const fs::path& file, std::string_view sql) {
  auto conn = sqlite::Connection::open(file);
  if (!conn) return conn.error().what();
  auto stmt = conn->prepare(sql);
  if (!stmt) return stmt.error().what();
  auto row = stmt->step();
  if (!row || !*row) return "no row";
  auto text = stmt->column_text(0);
  return text ? *text : text.error().what();
}

TEST(DatabaseFileTest, AFileAStoreCannotCreateItsTableInIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* table;
    const char* reason;
  };
  const Case cases[] = {
      {"an index named history",
       [](const fs::path& f) { arrange(f, "CREATE TABLE notes (x); CREATE INDEX history ON notes (x);"); }, "history",
       "there is already an index named history"},
      {"an index named snippets, history there and dictionary to be made",
       [](const fs::path& f) {
         arrange(f, std::string(db::kCreateHistory) +
                        "INSERT INTO history (created_at) VALUES ('2024-01-01T00:00:00');"
                        "CREATE TABLE notes (x); CREATE INDEX snippets ON notes (x);");
       },
       "snippets", "there is already an index named snippets"},
      // Read through its log, which SQLite gives the -shm file it lacks.
      {"an index named dictionary in the log of a run that did not end",
       [](const fs::path& f) {
         left_by_a_power_cut(f, "CREATE TABLE notes (x); CREATE INDEX dictionary ON notes (x);");
       },
       "dictionary", "there is already an index named dictionary"},
      // SQLite keeps the log beside the file the link names.
      {"a link to a file with an index named dictionary in its log",
       [](const fs::path& f) {
         left_by_a_power_cut(f.parent_path() / "kept.db",
                             "CREATE TABLE notes (x); CREATE INDEX dictionary ON notes (x);");
         fs::create_symlink("kept.db", f);
       },
       "dictionary", "there is already an index named dictionary"},
      {"no database", [](const fs::path& f) { ASSERT_TRUE(write_file_atomic(f, std::string(4096, 'x'))); }, "history",
       "file is not a database"},
      // Opening one would wait for a writer that never comes.
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "history", "not a regular file"},
      {"a FIFO as the journal of a good file",
       [](const fs::path& f) {
         arrange(f, good_rollback_file());
         ASSERT_EQ(::mkfifo((f.string() + "-journal").c_str(), 0600), 0);
       },
       "history", "quor_varnu.db-journal is not a regular file"},
      {"a FIFO as the log of the file a link names",
       [](const fs::path& f) {
         arrange(f.parent_path() / "kept.db", good_rollback_file());
         ASSERT_EQ(::mkfifo((f.parent_path() / "kept.db-wal").c_str(), 0600), 0);
         fs::create_symlink("kept.db", f);
       },
       "history", "kept.db-wal is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path folder = data_folder(dir);
    const fs::path file = folder / db::kFileName;
    c.make(file);
    // SQLite keeps the journal and the log beside the file a link names.
    const std::string target = fs::canonical(file).string();
    const fs::path kept[] = {target, target + "-wal", target + "-journal"};
    std::vector<std::string> before;
    for (const auto& path : kept) before.push_back(contents_of(path));
    auto files_after = files_in(folder);
    if (fs::is_regular_file(kept[1])) files_after.insert(fs::path(target + "-shm").filename().string());

    const auto refusal = open_in_startup_order(file);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->table, c.table);
    EXPECT_THAT(refusal->reason, HasSubstr(c.reason));
    for (std::size_t i = 0; i < std::size(kept); ++i) {
      EXPECT_TRUE(contents_of(kept[i]) == before[i]) << kept[i] << " changed";
    }
    EXPECT_EQ(files_in(folder), files_after);
  }
}

// A commit cut after its pages were written leaves a hot journal, which
// SQLite's open rolls back before anything reads the file: the file is judged
// as it will be after that, not by the bytes the cut commit left.
TEST(DatabaseFileTest, AFileIsJudgedAfterSQLiteRolledBackACutCommit) {
  {
    SCOPED_TRACE("the cut commit put an index where the dictionary was");
    test::TempDir dir;
    const fs::path file = data_folder(dir) / db::kFileName;
    cut_commit(file, good_rollback_file(),
               "DROP TABLE dictionary; CREATE TABLE notes (x); "
               "CREATE INDEX dictionary ON notes (x);");
    const auto refusal = open_in_startup_order(file);
    ASSERT_FALSE(refusal) << describe(refusal);
    EXPECT_EQ(text_of(file,
                      "SELECT group_concat(type || ' ' || name, ',') FROM (SELECT type, name FROM "
                      "sqlite_master WHERE name IN ('history', 'dictionary', 'snippets') ORDER BY name)"),
              "table dictionary,table history,table snippets");
    EXPECT_EQ(text_of(file, "SELECT raw_text FROM history ORDER BY id LIMIT 1"), "kept");
  }
  {
    SCOPED_TRACE("the cut commit took away an index named dictionary");
    test::TempDir dir;
    const fs::path file = data_folder(dir) / db::kFileName;
    cut_commit(file, "CREATE TABLE notes (x); CREATE INDEX dictionary ON notes (x);",
               "DROP INDEX dictionary; DROP TABLE notes;");
    const auto refusal = open_in_startup_order(file);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->table, "dictionary");
    EXPECT_THAT(refusal->reason, HasSubstr("there is already an index named dictionary"));
    EXPECT_EQ(text_of(file, "PRAGMA journal_mode"), "delete") << "a store wrote to the file";
    EXPECT_EQ(text_of(file, "SELECT count(*) || '' FROM sqlite_master WHERE type = 'table' AND name = 'history'"), "0");
  }
}

TEST(DatabaseFileTest, ANewEmptyOrGoodFileOpensAsBefore) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* first_history_text;  // of the row `make` left, if any
  };
  const Case cases[] = {
      {"absent", [](const fs::path&) {}, "no row"},
      {"empty", [](const fs::path& f) { ASSERT_TRUE(write_file_atomic(f, "")); }, "no row"},
      {"made by an earlier run, with a row",
       [](const fs::path& f) {
         made_by_the_program(f, "INSERT INTO history (created_at, raw_text) VALUES ('2024-01-01T00:00:00', 'kept')");
       },
       "kept"},
      {"left by a run that did not end, the tables and row only in its log",
       [](const fs::path& f) {
         left_by_a_power_cut(f, std::string(db::kCreateDictionary) + std::string(db::kCreateSnippets));
       },
       "kept"},
      {"the three tables in a rollback journal, with an index and a trigger of the user's",
       [](const fs::path& f) {
         arrange(f, good_rollback_file() +
                        "CREATE INDEX history_by_time ON history (created_at);"
                        "CREATE TRIGGER history_note AFTER INSERT ON history BEGIN SELECT 1; END;");
       },
       "kept"},
      // SQLite rolls the journal back before it looks at the log.
      {"a cut commit's journal beside a rollback file, with an empty log left beside it",
       [](const fs::path& f) {
         cut_commit(f, good_rollback_file(), "DELETE FROM history;");
         ASSERT_TRUE(write_file_atomic(f.string() + "-wal", ""));
       },
       "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path file = data_folder(dir) / db::kFileName;
    c.make(file);

    const auto refusal = open_in_startup_order(file);
    ASSERT_FALSE(refusal) << describe(refusal);
    EXPECT_EQ(text_of(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text_of(file,
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND "
                      "name IN ('history', 'dictionary', 'snippets') ORDER BY name)"),
              "dictionary,history,snippets");
    EXPECT_EQ(text_of(file, "SELECT raw_text FROM history ORDER BY id LIMIT 1"), c.first_history_text);
  }
}

// A table that already exists is left as it is, whatever its columns: the
// file opens, and a statement the table cannot take fails when it runs, with
// SQLite's text.
TEST(DatabaseFileTest, ATableOfAnotherShapeOrAViewOpensAndFailsWhenUsed) {
  struct Case {
    const char* what;
    const char* sql;  // run on a file the program made
    std::function<Status(DictionaryStore&, SnippetStore&)> use;
    const char* reason;
  };
  const Case cases[] = {
      {"a view named dictionary",
       "DROP TABLE dictionary; CREATE VIEW dictionary AS SELECT 1 AS id, 'w' AS word, NULL AS pronunciation;",
       [](DictionaryStore& d, SnippetStore&) { return d.add("word", std::nullopt); },
       "cannot modify dictionary because it is a view"},
      {"a dictionary table of another shape, named in capitals",
       "DROP TABLE dictionary; CREATE TABLE Dictionary (id INTEGER PRIMARY KEY, term TEXT);",
       [](DictionaryStore& d, SnippetStore&) { return d.add("word", std::nullopt); },
       "table dictionary has no column named word"},
      {"a snippets table without the time stamp",
       "DROP TABLE snippets; CREATE TABLE snippets (id INTEGER PRIMARY KEY, trigger TEXT NOT NULL UNIQUE, "
       "body TEXT NOT NULL);",
       [](DictionaryStore&, SnippetStore& s) { return s.add("hello", "Hello there"); },
       "table snippets has no column named created_at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path file = data_folder(dir) / db::kFileName;
    made_by_the_program(file, c.sql);

    EXPECT_FALSE(db::check_tables(file).has_value());
    auto history = HistoryStore::open(file);
    auto dictionary = DictionaryStore::open(file);
    auto snippets = SnippetStore::open(file);
    ASSERT_TRUE(history && dictionary && snippets);
    auto used = c.use(**dictionary, **snippets);
    ASSERT_FALSE(used);
    EXPECT_THAT(used.error().what(), HasSubstr(c.reason));
  }
}

// Switching a rollback-mode file to WAL takes the write lock while the
// connection reads the file, a step on which SQLite does not wait for another
// connection's lock; the store waits all the same, up to its busy timeout.
TEST(DatabaseFileTest, AStoreWaitsForAnotherProgramWritingARollbackFile) {
  test::TempDir dir;
  const fs::path file = dir / db::kFileName;
  arrange(file, good_rollback_file());
  auto writer = sqlite::Connection::open(file);
  ASSERT_TRUE(writer) << writer.error().what();
  ASSERT_TRUE(writer->execute("BEGIN IMMEDIATE; DELETE FROM history;"));
  // The writer commits once the store was refused its lock.
  write_lock_refused = false;
  std::thread other([&] {
    write_lock_refused.wait(false);
    EXPECT_TRUE(writer->execute("COMMIT;"));
  });
  const fs::path watched = "file:" + file.string() + "?vfs=" + lock_watching_vfs()->zName;
  auto store = db::GuardedConnection::open(watched, db::kCreateHistory, {.busy_timeout = std::chrono::minutes(1)});
  write_lock_refused = true;  // for a store that failed without trying
  write_lock_refused.notify_all();
  other.join();
  ASSERT_TRUE(store) << store.error().what();
  store->reset();
  EXPECT_EQ(text_of(file, "PRAGMA journal_mode"), "wal");
}

// A committed row must survive a power cut: every commit of a store is
// synced (SQLite's FULL, its default), not only at checkpoints.
TEST(DatabaseFileTest, EveryStoreConnectionSyncsEachCommit) {
  test::TempDir dir;
  for (const auto& table : db::kTables) {
    SCOPED_TRACE(table.name);
    auto conn = db::GuardedConnection::open(dir / db::kFileName, table.create);
    ASSERT_TRUE(conn) << conn.error().what();
    auto locked = (*conn)->lock();
    auto stmt = locked->prepare("PRAGMA synchronous");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step().value_or(false));
    EXPECT_EQ(stmt->column_int64(0).value_or(-1), 2);  // FULL
  }
}

}  // namespace
}  // namespace quor
