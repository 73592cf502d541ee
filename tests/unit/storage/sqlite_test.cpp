/*
 * Checks the SQLite wrapper on real database files: opening, preparing, binding, stepping, typed
 * column reads and lock waits. Failures come back as Result values, mostly carrying SQLite's own
 * message text. A step yields true when a row is ready and false when the statement is finished,
 * so tests dereference the Result to get that flag. Columns are read only after a step has
 * produced a row.
 */
#include "storage/sqlite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace quor::sqlite {
namespace {

using ::testing::HasSubstr;

// Uses EXPECT because the ASSERT macros return without a value and so cannot appear in a function
// that returns a Connection.
Connection open_ok(const std::filesystem::path& p, OpenOptions o = {}) {
  auto c = Connection::open(p, o);
  EXPECT_TRUE(c) << c.error().chain();
  return std::move(*c);
}

TEST(SqliteConnection, OpenFailuresCarrySqliteText) {
  test::TempDir t;
  auto missing_dir = Connection::open(t / "no" / "such" / "dir.db");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().what(), "unable to open database file");

  // The length 6 is given explicitly so that the string keeps its embedded NUL. Built from the
  // bare literal, it would end at "a" and name a valid file.
  auto nul = Connection::open(std::filesystem::path(std::string("a\0b.db", 6)));
  ASSERT_FALSE(nul);
  EXPECT_THAT(nul.error().what(), HasSubstr("NUL"));
}

TEST(SqliteConnection, CreatesTheFileAndAcceptsUriNames) {
  test::TempDir t;
  auto plain = t / "plain.db";
  ASSERT_TRUE(Connection::open(plain));
  EXPECT_TRUE(std::filesystem::exists(plain));

  // The file found below is uri.db without the query part, which shows that the name was parsed as
  // a URI and not taken literally.
  auto uri = "file:" + (t / "uri.db").string() + "?cache=private";
  auto c = open_ok(uri);
  ASSERT_TRUE(c.execute("CREATE TABLE x (a);"));
  EXPECT_TRUE(std::filesystem::exists(t / "uri.db"));
}

TEST(SqliteStatement, PrepareRejectsBadAndMultipleStatements) {
  test::TempDir t;
  auto c = open_ok(t / "a.db");
  auto bad = c.prepare("SELEC 1");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().what(), HasSubstr("syntax error"));
  // prepare takes exactly one statement. A second statement or blank SQL is an error, while
  // whitespace after the closing semicolon is accepted.
  EXPECT_FALSE(c.prepare("SELECT 1; SELECT 2"));
  EXPECT_FALSE(c.prepare("   "));
  EXPECT_TRUE(c.prepare("SELECT 1;  \n"));
  // execute() runs a whole script.
  ASSERT_TRUE(c.execute("CREATE TABLE t (a); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"));
  auto n = c.prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(n && *n->step());
  EXPECT_EQ(*n->column_int64(0), 2);
}

// Column reads against every storage class SQLite has.
TEST(SqliteStatement, ColumnReadsCheckTheStoredType) {
  test::TempDir t;
  auto c = open_ok(t / "a.db");
  // One row with seven columns, 0 to 6. The cast gives a value stored as text whose byte is not
  // valid UTF-8, and char(0) puts a NUL inside a text value. Index 9 in the cases is therefore out
  // of range.
  auto s = c.prepare(
      "SELECT 'text' AS t, NULL AS n, 42 AS i, 1.5 AS r, x'0001' AS b, CAST(x'ff' AS TEXT) AS bad, 'a' || char(0) || "
      "'b' AS nul");
  ASSERT_TRUE(s);
  ASSERT_TRUE(*s->step());

  enum Reader { kText, kOptText, kInt, kOptInt };
  struct Case {
    int column;
    Reader reader;
    const char* expect;  // the value as text, "none" for nullopt, or "error: <substring>"
  };
  const Case cases[] = {
      {0, kText, "text"},
      {0, kOptText, "text"},
      {0, kInt, "error: Invalid column type Text at index: 0, name: t"},
      {1, kText, "error: Invalid column type Null at index: 1, name: n"},
      {1, kOptText, "none"},
      {1, kInt, "error: Invalid column type Null"},
      {1, kOptInt, "none"},
      {2, kInt, "42"},
      {2, kOptInt, "42"},
      {2, kText, "error: Invalid column type Integer at index: 2, name: i"},
      {3, kInt, "error: Invalid column type Real"},
      {3, kOptText, "error: Invalid column type Real"},
      {4, kText, "error: Invalid column type Blob"},
      {5, kText, "error: Invalid UTF-8"},
      {5, kOptText, "error: Invalid UTF-8"},
      {6, kText, "a<NUL>b"},  // compared with the embedded NUL below
      {9, kText, "error: Invalid column index: 9"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << k.column << " reader " << k.reader);
    // Turns the result of each of the four readers into text or an error, so that one comparison
    // below serves the whole table. A null read through an optional reader becomes "none".
    Result<std::string> got = [&]() -> Result<std::string> {
      switch (k.reader) {
        case kText: return s->column_text(k.column);
        case kOptText: {
          auto v = s->column_optional_text(k.column);
          if (!v) return fail(v.error());
          return *v ? **v : "none";
        }
        case kInt: {
          auto v = s->column_int64(k.column);
          if (!v) return fail(v.error());
          return std::to_string(*v);
        }
        case kOptInt: {
          auto v = s->column_optional_int64(k.column);
          if (!v) return fail(v.error());
          return *v ? std::to_string(**v) : "none";
        }
      }
      return fail("unreachable");
    }();
    std::string expect = k.expect;
    if (expect.starts_with("error: ")) {
      ASSERT_FALSE(got) << *got;
      // The prefix "error: " is 7 characters long, so the rest is the message text to look for.
      EXPECT_THAT(got.error().what(), HasSubstr(expect.substr(7)));
    } else if (k.column == 6) {
      ASSERT_TRUE(got) << got.error().what();
      // The table holds C strings, which cannot carry a NUL, so the real three-byte value is
      // spelled out here with its length.
      EXPECT_EQ(*got, std::string("a\0b", 3));
    } else {
      ASSERT_TRUE(got) << got.error().what();
      EXPECT_EQ(*got, expect);
    }
  }
}

TEST(SqliteStatement, BindsByNumberAndKeepsEmptyTextApartFromNull) {
  test::TempDir t;
  auto c = open_ok(t / "a.db");
  // Parameters count from 1 but columns from 0, so the value bound to ?5 is read back as column 4.
  auto s = c.prepare("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), ?5, ?6");
  ASSERT_TRUE(s);
  // A default string_view has a null data pointer, and SQLite binds NULL when given a null text
  // pointer. The wrapper has to keep this case as empty text.
  ASSERT_TRUE(s->bind(1, std::string_view{}));
  ASSERT_TRUE(s->bind(2, std::optional<std::string>()));
  ASSERT_TRUE(s->bind(3, std::optional<std::int64_t>(7)));
  ASSERT_TRUE(s->bind(4, std::nullopt));
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_TRUE(s->bind(5, hostile));
  ASSERT_TRUE(s->bind(6, std::int64_t{INT64_MIN}));
  ASSERT_TRUE(*s->step());
  EXPECT_EQ(*s->column_text(0), "text");
  EXPECT_EQ(*s->column_text(1), "null");
  EXPECT_EQ(*s->column_text(2), "integer");
  EXPECT_EQ(*s->column_text(3), "null");
  EXPECT_EQ(*s->column_text(4), hostile);
  EXPECT_EQ(*s->column_int64(5), INT64_MIN);

  auto fresh = c.prepare("SELECT ?1");
  ASSERT_TRUE(fresh);
  // The statement has only ?1, so 2 is out of range. SQLite's message speaks of a column index
  // even though a parameter was being bound.
  auto range = fresh->bind(2, std::int64_t{1});
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error().what(), "column index out of range");
}

TEST(SqliteStatement, AFailedStepFinishesTheStatement) {
  test::TempDir t;
  auto c = open_ok(t / "a.db");
  // The middle value is the smallest 64-bit integer, whose absolute value does not fit in 64 bits.
  // With rows in rowid order, the first step succeeds and the second one fails.
  ASSERT_TRUE(c.execute("CREATE TABLE t (a); INSERT INTO t VALUES (1), (-9223372036854775808), (3);"));
  auto s = c.prepare("SELECT abs(a) FROM t ORDER BY rowid");
  ASSERT_TRUE(s);
  ASSERT_TRUE(*s->step());
  auto failed = s->step();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().what(), "integer overflow");
  // Stepping again must not silently restart the query at its first row.
  auto after = s->step();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST(SqliteConnection, BusyTimeoutBoundsTheWaitForAnotherWriter) {
  test::TempDir t;
  auto holder = open_ok(t / "a.db");
  // BEGIN IMMEDIATE takes the write lock at once, and holder keeps it until the COMMIT near the
  // end of the test.
  ASSERT_TRUE(
      holder.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (a); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);"));

  // With a 20 ms limit the blocked insert gives up soon and reports the lock.
  auto waiter = open_ok(t / "a.db", OpenOptions{std::chrono::milliseconds(20)});
  auto locked = waiter.execute("INSERT INTO t VALUES (2)");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().what(), "database is locked");

  {
    // Readers proceed while the write transaction is open (write-ahead log).
    auto r = waiter.prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(r && *r->step());
    // The row inserted by holder is not committed yet, so the reader counts none.
    EXPECT_EQ(*r->column_int64(0), 0);
  }

  // The read statement has gone out of scope by now. Left open, it would hold waiter to a snapshot
  // from before this commit, and SQLite refuses to write from an outdated snapshot.
  ASSERT_TRUE(holder.execute("COMMIT;"));
  EXPECT_TRUE(waiter.execute("INSERT INTO t VALUES (2)"));
}

}  // namespace
}  // namespace quor::sqlite
