// The database file as start-up meets it: the three stores open one after
// another on one file. A file one of them cannot use is refused before any of
// them writes to it (no journal switch, no table, no file beside it), and a
// new, empty or good file opens as it always did.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/paths.h"
#include "storage/dictionary_store.h"
#include "storage/history_store.h"
#include "storage/snippet_store.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The stores opened in start-up's order; the first failure ends it, as it
// ends set-up. All are closed again on return.
Status open_in_startup_order(const fs::path& file) {
  auto history = HistoryStore::open(file);
  if (!history) return fail(history.error());
  auto dictionary = DictionaryStore::open(file);
  if (!dictionary) return fail(dictionary.error());
  auto snippets = SnippetStore::open(file);
  if (!snippets) return fail(snippets.error());
  return {};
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
  ASSERT_TRUE(open_in_startup_order(file));
  arrange(file, setup);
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

TEST(DatabaseFileTest, AFileAStoreCannotUseIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"an index named history",
       [](const fs::path& f) { arrange(f, "CREATE TABLE notes (x); CREATE INDEX history ON notes (x);"); },
       "there is already an index named history"},
      {"a view named dictionary beside the program's history",
       [](const fs::path& f) {
         made_by_the_program(f,
                             "DROP TABLE dictionary; CREATE VIEW dictionary AS SELECT 1 AS id, 'w' AS word, "
                             "NULL AS pronunciation;");
       },
       "cannot modify dictionary because it is a view"},
      {"a dictionary table of another shape, named in capitals",
       [](const fs::path& f) {
         made_by_the_program(f, "DROP TABLE dictionary; CREATE TABLE Dictionary (id INTEGER PRIMARY KEY, term TEXT);");
       },
       "table dictionary has no column named word"},
      {"a snippets table without the time stamp",
       [](const fs::path& f) {
         arrange(f,
                 "CREATE TABLE snippets (id INTEGER PRIMARY KEY, trigger TEXT NOT NULL UNIQUE, body TEXT NOT NULL);");
       },
       "table snippets has no column named created_at"},
      {"an index named snippets, history there and dictionary to be made",
       [](const fs::path& f) {
         arrange(f, std::string(db::kCreateHistory) +
                        "INSERT INTO history (created_at) VALUES ('2024-01-01T00:00:00');"
                        "CREATE TABLE notes (x); CREATE INDEX snippets ON notes (x);");
       },
       "there is already an index named snippets"},
      // Read through its log, which SQLite gives the -shm file it lacks.
      {"an index named dictionary in the log of a run that did not end",
       [](const fs::path& f) {
         left_by_a_power_cut(f, "CREATE TABLE notes (x); CREATE INDEX dictionary ON notes (x);");
       },
       "there is already an index named dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path folder = data_folder(dir);
    const fs::path file = folder / db::kFileName;
    const fs::path log = file.string() + "-wal";
    c.make(file);
    const std::string before = read_file(file).value_or("absent");
    const bool with_log = fs::exists(log);
    const std::string log_before = read_file(log).value_or("absent");
    auto files_after = files_in(folder);
    if (with_log) files_after.insert(file.filename().string() + "-shm");

    auto opened = open_in_startup_order(file);
    EXPECT_FALSE(opened);
    if (!opened) {
      EXPECT_THAT(opened.error().what(), HasSubstr(c.reason));
    }
    EXPECT_TRUE(read_file(file).value_or("absent") == before) << "the file's bytes changed";
    EXPECT_TRUE(read_file(log).value_or("absent") == log_before) << "the log's bytes changed";
    EXPECT_EQ(files_in(folder), files_after);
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
         arrange(f, std::string(db::kCreateHistory) + std::string(db::kCreateDictionary) +
                        std::string(db::kCreateSnippets) +
                        "CREATE INDEX history_by_time ON history (created_at);"
                        "CREATE TRIGGER history_note AFTER INSERT ON history BEGIN SELECT 1; END;"
                        "INSERT INTO history (created_at, raw_text) VALUES ('2024-01-01T00:00:00', 'kept');");
       },
       "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path file = data_folder(dir) / db::kFileName;
    c.make(file);

    auto opened = open_in_startup_order(file);
    ASSERT_TRUE(opened) << opened.error().what();
    EXPECT_EQ(text_of(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text_of(file,
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND "
                      "name IN ('history', 'dictionary', 'snippets') ORDER BY name)"),
              "dictionary,history,snippets");
    EXPECT_EQ(text_of(file, "SELECT raw_text FROM history ORDER BY id LIMIT 1"), c.first_history_text);
  }
}

}  // namespace
}  // namespace quor
