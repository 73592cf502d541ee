/*
 * Checks a history table kept in SQLite: stamped inserts, the 5,000-row cap, newest-first paging,
 * clearing, and visits that feed statistics. The store does the work under test, while a second
 * connection to the same file supplies bulk rows, undecodable values, a trigger and a held lock.
 * An insert and its prune belong together, so several tests look at the row count and id range
 * after one call. Errors are compared with SQLite's own wording. The closing test needs no
 * database and pins the JSON form of the statistics records.
 */
#include "storage/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <thread>

#include "storage/dictionary_store.h"
#include "storage/snippet_store.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A second connection to the same file, for arranging and inspecting rows
// behind the store's back.
struct Raw {
  explicit Raw(const std::filesystem::path& p) : conn(*sqlite::Connection::open(p)) {}
  // A failed assertion leaves only this helper, not the test that called it.
  void exec(std::string_view sql) { ASSERT_TRUE(conn.execute(sql)) << sql; }
  // Reads the first column of the first row, so the query has to yield at least one row, as the
  // aggregates used here do.
  std::int64_t int_of(std::string_view sql) {
    auto s = conn.prepare(sql);
    EXPECT_TRUE(s && *s->step()) << sql;
    return *s->column_int64(0);
  }
  std::string text_of(std::string_view sql) {
    auto s = conn.prepare(sql);
    EXPECT_TRUE(s && *s->step()) << sql;
    return *s->column_text(0);
  }
  // Appends n rows in one transaction (fast set-up of a full table).
  void fill_history(int n) {
    exec("BEGIN");
    // These rows go round the store, so no prune runs and the table can be filled past the cap.
    for (int i = 0; i < n; ++i) exec("INSERT INTO history (created_at, raw_text) VALUES ('2024-01-01T00:00:00', 'r')");
    exec("COMMIT");
  }
  sqlite::Connection conn;
};

class HistoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = HistoryStore::open(path_);
    ASSERT_TRUE(s) << s.error().chain();
    store_ = std::move(*s);
  }
  // Declared before the store so that it outlives it: path_ is derived from dir_, and the store
  // closes before the directory object is destroyed.
  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / db::kFileName;
  std::unique_ptr<HistoryStore> store_;
};

// The polished text is derived from the raw one, so "first" gives "polished first" and a swapped
// column would show. Language stays unset.
NewHistoryRow row(std::string raw, std::optional<std::int64_t> duration = std::nullopt) {
  return NewHistoryRow{"code", "Code", raw, "polished " + raw, std::nullopt, duration};
}

std::string without_if_not_exists(std::string_view create) {
  // SQLite keeps the text of a CREATE in its catalogue without the
  // IF NOT EXISTS clause and without the final semicolon.
  std::string s(create);
  // The clause is 14 characters long with its trailing space. It has to be present, since erase
  // throws std::out_of_range when find gives npos, and the semicolon must be the very last
  // character for pop_back to remove the right one.
  s.erase(s.find("IF NOT EXISTS "), 14);
  s.pop_back();
  return s;
}

TEST_F(HistoryStoreTest, OpensEachTableWithItsExactSchemaInWalMode) {
  Raw raw(path_);
  // WAL mode is recorded in the database file, so another connection can see that the store
  // switched it on.
  EXPECT_EQ(raw.text_of("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.text_of("SELECT sql FROM sqlite_master WHERE name = 'history'"),
            without_if_not_exists(db::kCreateHistory));
  // Opening one store creates only its own table; the other two appear after the opens below.
  EXPECT_EQ(raw.int_of("SELECT count(*) FROM sqlite_master WHERE name IN ('dictionary', 'snippets')"), 0);

  ASSERT_TRUE(DictionaryStore::open(path_));
  ASSERT_TRUE(SnippetStore::open(path_));
  EXPECT_EQ(raw.text_of("SELECT sql FROM sqlite_master WHERE name = 'dictionary'"),
            without_if_not_exists(db::kCreateDictionary));
  EXPECT_EQ(raw.text_of("SELECT sql FROM sqlite_master WHERE name = 'snippets'"),
            without_if_not_exists(db::kCreateSnippets));

  // A second open leaves an existing table (and its rows) as it is.
  ASSERT_TRUE(store_->insert_and_prune(row("kept")));
  auto again = HistoryStore::open(path_);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->list(10, 0)->size(), 1u);
}

TEST(HistoryStoreOpen, FailsWithSqliteText) {
  test::TempDir t;
  // SQLite can create a missing file but not a missing folder, so this open has to fail.
  auto missing = HistoryStore::open(t / "missing" / "quor_varnu.db");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain(), "unable to open database file");

  auto garbage = t / "garbage.db";
  // SQLite reads the header only once a statement needs the file, so the failure surfaces in open
  // because open already runs something against it.
  std::ofstream(garbage) << std::string(4096, 'x');
  auto not_db = HistoryStore::open(garbage);
  ASSERT_FALSE(not_db);
  EXPECT_EQ(not_db.error().chain(), "file is not a database");
}

TEST_F(HistoryStoreTest, InsertStampsLocalTimeAndListsNewestFirst) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from zero, so month 2 is March. mktime reads the fields as
  // local time, and the stamp is local too, so the expected text doesn't depend on the machine's
  // time zone. The -1 below lets mktime work out daylight saving.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 8;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));

  ASSERT_TRUE(store_->insert_and_prune(row("first", 1500), at));
  NewHistoryRow second{"", "", "", "", std::string("ru"), std::nullopt};
  // Both rows get the same stamp, so the newest-first order seen below can't come from created_at
  // alone.
  ASSERT_TRUE(store_->insert_and_prune(second, at));

  auto rows = store_->list(10, 0);
  ASSERT_TRUE(rows) << rows.error().what();
  ASSERT_EQ(rows->size(), 2u);
  // Empty strings come back as empty strings; only the optional language and duration can be
  // absent.
  EXPECT_EQ((*rows)[0], (HistoryEntry{2, "2024-03-05T07:08:09", "", "", "", "", "ru", std::nullopt}));
  EXPECT_EQ((*rows)[1],
            (HistoryEntry{1, "2024-03-05T07:08:09", "code", "Code", "first", "polished first", std::nullopt, 1500}));

  // ordered_json keeps keys in the order they were added, so this fixes the key order as well as
  // the names. Absent optionals are written as null, not left out.
  EXPECT_EQ(
      nlohmann::ordered_json(*rows).dump(),
      R"([{"id":2,"created_at":"2024-03-05T07:08:09","zod_name":"","zod_dera":"","raw_text":"","polished_text":"",)"
      R"("language":"ru","duration_ms":null},{"id":1,"created_at":"2024-03-05T07:08:09","zod_name":"code",)"
      R"("zod_dera":"Code","raw_text":"first","polished_text":"polished first","language":null,"duration_ms":1500}])");
}

TEST_F(HistoryStoreTest, PruneKeepsTheNewestFiveThousandRows) {
  Raw raw(path_);
  raw.fill_history(4999);
  // 4999 + 1 reaches the cap exactly, so nothing is removed and id 1 is still there.
  ASSERT_TRUE(store_->insert_and_prune(row("5000th")));
  EXPECT_EQ(raw.int_of("SELECT count(*) FROM history"), 5000);
  EXPECT_EQ(raw.int_of("SELECT min(id) FROM history"), 1);

  // One row over the cap: the prune drops id 1, leaving ids 2 to 5001.
  ASSERT_TRUE(store_->insert_and_prune(row("5001st")));
  EXPECT_EQ(raw.int_of("SELECT count(*) FROM history"), 5000);
  EXPECT_EQ(raw.int_of("SELECT min(id) FROM history"), 2);
  EXPECT_EQ(raw.int_of("SELECT max(id) FROM history"), 5001);

  // Paging over the full table.
  struct Page {
    std::uint32_t limit, offset;
    size_t count;
    std::int64_t first_id;
  };
  // Ids 5001 down to 2 are listed newest first, so offset 4990 starts at 5001 - 4990 = 11 and only
  // 10 rows remain of the 200 asked for. Offset 5000 is just past the end. The largest 32-bit
  // limit and offset must give an empty page, not wrap round or fail.
  for (auto p : {Page{200, 0, 200, 5001}, Page{200, 4990, 10, 11}, Page{10, 5000, 0, 0}, Page{0, 0, 0, 0},
                 Page{UINT32_MAX, UINT32_MAX, 0, 0}}) {
    auto page = store_->list(p.limit, p.offset);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), p.count) << p.limit << "/" << p.offset;
    // front() on an empty vector is undefined, so the id is checked only where rows are expected.
    if (p.count) {
      EXPECT_EQ(page->front().id, p.first_id);
    }
  }
}

TEST_F(HistoryStoreTest, ClearNeverLetsIdsBeReused) {
  ASSERT_TRUE(store_->insert_and_prune(row("a")));
  ASSERT_TRUE(store_->insert_and_prune(row("b")));
  ASSERT_TRUE(store_->clear());
  EXPECT_TRUE(store_->list(10, 0)->empty());
  ASSERT_TRUE(store_->insert_and_prune(row("c")));
  // Ids 1 and 2 were used before the clear. A plain integer key in SQLite would start at 1 again
  // in an empty table, so id 3 shows that the counter survives.
  EXPECT_EQ(store_->list(10, 0)->front().id, 3);
}

TEST_F(HistoryStoreTest, AFailedInsertSkipsThePrune) {
  Raw raw(path_);
  raw.fill_history(5001);  // over the cap, as only a prune would fix
  // The trigger aborts the insert before a row is written, and its message becomes the error text.
  raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
  auto r = store_->insert_and_prune(row("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "insert refused");
  // A prune would have brought this down to 5000.
  EXPECT_EQ(raw.int_of("SELECT count(*) FROM history"), 5001);
}

TEST(HistoryStoreBusy, AnotherWriterBeyondTheTimeoutFailsWithDatabaseIsLocked) {
  test::TempDir t;
  // A busy timeout of 20 ms keeps the wait for the lock below short.
  auto store = HistoryStore::open(t / "q.db", sqlite::OpenOptions{std::chrono::milliseconds(20)});
  ASSERT_TRUE(store);
  Raw raw(t / "q.db");
  // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
  // statement. In WAL mode it holds up other writers but not readers.
  raw.exec("BEGIN IMMEDIATE");
  auto r = (*store)->insert_and_prune(row("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "database is locked");
  // Reading goes on meanwhile.
  EXPECT_TRUE((*store)->list(1, 0));
  raw.exec("COMMIT");
  // The same store can write again once the lock is gone, so the timed-out attempt leaves nothing
  // behind that blocks it.
  EXPECT_TRUE((*store)->insert_and_prune(row("x")));
}

TEST_F(HistoryStoreTest, UnreadableRowsFailTheWholeRead) {
  Raw raw(path_);
  ASSERT_TRUE(store_->insert_and_prune(row("good", 10)));
  struct Case {
    const char* insert;
    const char* error;
  };
  // Each case spoils one value: a blob where text is read, text that can't become a number, and
  // bytes that are not UTF-8. CAST changes only the type of the last one and keeps its bytes.
  const Case cases[] = {
      {"INSERT INTO history (created_at) VALUES (x'00')", "Invalid column type Blob at index: 1, name: created_at"},
      {"INSERT INTO history (created_at, duration_ms) VALUES ('t', 'soon')",
       "Invalid column type Text at index: 7, name: duration_ms"},
      {"INSERT INTO history (created_at, raw_text) VALUES ('t', CAST(x'c0af' AS TEXT))", "Invalid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insert);
    raw.exec(c.insert);
    auto page = store_->list(10, 0);
    ASSERT_FALSE(page);
    EXPECT_THAT(page.error().what(), HasSubstr(c.error));
    // The bad row has the highest id. Removing it leaves only the good row, so the next case fails
    // for its own reason.
    raw.exec("DELETE FROM history WHERE id = (SELECT max(id) FROM history)");
  }
  // Both visits read polished_text, so a blob there fails each of them even though the first row
  // is good.
  raw.exec("INSERT INTO history (created_at, polished_text) VALUES ('t', x'01')");
  auto ignore = [](const HistoryStatsView&) {};
  EXPECT_FALSE(store_->visit_stats_rows(ignore));
  EXPECT_FALSE(store_->visit_time_stats_rows(ignore));
}

TEST_F(HistoryStoreTest, StatsRowsCarryTheColumnsTheStatisticsRead) {
  ASSERT_TRUE(store_->insert_and_prune(row("one", 15000)));
  ASSERT_TRUE(store_->insert_and_prune(row("two")));
  struct Seen {
    std::string created_at, polished_text, raw_text;
    std::optional<std::int64_t> duration_ms;
  };
  // The views live only during the visit: keep copies.
  auto collect = [](std::vector<Seen>& into) {
    // The callback keeps a reference to the vector, so the vector has to outlive the visit.
    return [&into](const HistoryStatsView& r) {
      into.push_back({std::string(r.created_at), std::string(r.polished_text), std::string(r.raw_text), r.duration_ms});
    };
  };
  std::vector<Seen> plain;
  ASSERT_TRUE(store_->visit_stats_rows(collect(plain)));
  ASSERT_EQ(plain.size(), 2u);
  // 10 characters of date, a T and 8 of time make 19.
  EXPECT_EQ(plain[0].created_at.size(), 19u);
  EXPECT_EQ(plain[0].polished_text, "polished one");
  EXPECT_EQ(plain[0].raw_text, "one");
  // The row was stored with 15000, but this visit leaves the duration unset; the timed visit below
  // fills it in.
  EXPECT_EQ(plain[0].duration_ms, std::nullopt);
  // Rows arrive in the order they were inserted, the reverse of list().
  EXPECT_EQ(plain[1].raw_text, "two");

  std::vector<Seen> timed;
  ASSERT_TRUE(store_->visit_time_stats_rows(collect(timed)));
  ASSERT_EQ(timed.size(), 2u);
  EXPECT_EQ(timed[0].duration_ms, 15000);
  // A row without a duration is still visited, so the callback has to cope with an absent value.
  EXPECT_EQ(timed[1].duration_ms, std::nullopt);
}

// Three threads share one store object, while a fourth uses another store with the same file.
// Calls must neither fail on a lock nor lose a row.
TEST_F(HistoryStoreTest, ConcurrentWritersAndReadersOnTheSharedFile) {
  auto dict = DictionaryStore::open(path_);
  ASSERT_TRUE(dict);
  std::vector<std::thread> threads;
  // Atomic because all four threads may add to it.
  std::atomic<int> failures{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 30; ++i) {
        if (!store_->insert_and_prune(row("x"))) ++failures;
        if (!store_->list(5, 0)) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 30; ++i) {
      if (!(*dict)->add("w", std::nullopt)) ++failures;
      (void)(*dict)->list_words();
    }
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Three threads with 30 inserts each make 90 rows, and the fourth adds 30 words. The counts are
  // final only after the joins above.
  EXPECT_EQ(store_->list(1000, 0)->size(), 90u);
  EXPECT_EQ((*dict)->list()->size(), 30u);
}

TEST(StatsRecords, JsonForms) {
  EXPECT_EQ(nlohmann::ordered_json(StatsSummary{}).dump(),
            R"({"total_dictations":0,"total_words":0,"today":0,"streak":0})");
  EXPECT_EQ(nlohmann::ordered_json(StatsSummary{12, 345, 2, 3}).dump(),
            R"({"total_dictations":12,"total_words":345,"today":2,"streak":3})");
  EXPECT_EQ(nlohmann::ordered_json(TimeStats{}).dump(), R"({"days":[],"since":null})");
  // The values are written by hand and not computed here. Whole-number doubles keep their decimal
  // in the JSON, so 45.0 isn't shortened to 45.
  TimeStats ts{{DayStats{"2024-01-02", 45.0, 40, 1, 60.0, 15.0, 15.0, 40}}, "2024-01-02"};
  EXPECT_EQ(nlohmann::ordered_json(ts).dump(),
            R"({"days":[{"date":"2024-01-02","saved_seconds":45.0,"words":40,"dictations":1,"typed_seconds":60.0,)"
            R"("spoke_seconds":15.0,"measured_seconds":15.0,"measured_words":40}],"since":"2024-01-02"})");
}

}  // namespace
}  // namespace quor
