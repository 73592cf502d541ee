/*
 * Runs SnippetStore against a real SQLite file in a temporary directory. Setup opens the store
 * first and then a second, raw connection to the same path. Tests work through add, list and
 * remove, and turn to the raw connection to read the created_at column or to plant a row whose
 * body has the wrong type.
 */
#include "storage/snippet_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SnippetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = SnippetStore::open(path_);
    ASSERT_TRUE(s) << s.error().chain();
    store_ = std::move(*s);
    // Opened after the store, because the tests use the snippets table through this connection
    // without creating it.
    raw_ = std::make_unique<sqlite::Connection>(*sqlite::Connection::open(path_));
  }
  std::string text_of(std::string_view sql) {
    auto s = raw_->prepare(sql);
    EXPECT_TRUE(s && *s->step()) << sql;
    return *s->column_text(0);
  }

  // path_ is built from dir_, so dir_ must be declared first. It is also destroyed last, after
  // both connections.
  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / db::kFileName;
  std::unique_ptr<SnippetStore> store_;
  std::unique_ptr<sqlite::Connection> raw_;
};

TEST_F(SnippetStoreTest, EmptyTableListsNothing) {
  auto all = store_->list();
  ASSERT_TRUE(all) << all.error().what();
  EXPECT_TRUE(all->empty());
}

TEST_F(SnippetStoreTest, AddListRemoveInInsertionOrder) {
  std::tm tm{};
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 58;
  // Minus one lets mktime work out daylight saving time. The fields are local time, and the stored
  // text must show the same clock reading.
  tm.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));

  ASSERT_TRUE(store_->add("my address", "221B Baker Street\nLondon  ", at));
  ASSERT_TRUE(store_->add("sig", "-- \nА. Б.", at));
  // Spliced into the SQL text, this trigger could end the statement and empty the table. Listing
  // it back unchanged shows it was kept as data.
  ASSERT_TRUE(store_->add("'; DELETE FROM snippets; --", "x", at));
  EXPECT_EQ(text_of("SELECT created_at FROM snippets WHERE trigger = 'sig'"), "2025-12-31T23:59:58");

  auto all = store_->list();
  ASSERT_TRUE(all);
  EXPECT_THAT(*all, ElementsAre(Snippet{"my address", "221B Baker Street\nLondon  "}, Snippet{"sig", "-- \nА. Б."},
                                Snippet{"'; DELETE FROM snippets; --", "x"}));
  EXPECT_EQ(nlohmann::ordered_json((*all)[1]).dump(), R"({"trigger":"sig","body":"-- \nА. Б."})");

  ASSERT_TRUE(store_->remove("SIG"));  // exact match only: the caller normalises
  ASSERT_TRUE(store_->remove("sig"));
  // Removing a trigger that has no row counts as success.
  ASSERT_TRUE(store_->remove("never added"));
  EXPECT_THAT(*store_->list(), ElementsAre(Snippet{"my address", "221B Baker Street\nLondon  "},
                                           Snippet{"'; DELETE FROM snippets; --", "x"}));
}

TEST_F(SnippetStoreTest, DuplicateTriggerFailsAndKeepsTheExistingSnippet) {
  ASSERT_TRUE(store_->add("sig", "first"));
  auto dup = store_->add("sig", "second");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().what(), "UNIQUE constraint failed: snippets.trigger");
  EXPECT_THAT(*store_->list(), ElementsAre(Snippet{"sig", "first"}));
}

TEST_F(SnippetStoreTest, AnUnreadableRowFailsTheWholeList) {
  ASSERT_TRUE(store_->add("ok", "fine"));
  // The blob sits in the second column, hence index 1 in the message. The good row is not returned
  // on its own.
  ASSERT_TRUE(raw_->execute("INSERT INTO snippets (trigger, body) VALUES ('bad', x'00')"));
  auto all = store_->list();
  ASSERT_FALSE(all);
  EXPECT_THAT(all.error().what(), HasSubstr("Invalid column type Blob at index: 1, name: body"));
}

}  // namespace
}  // namespace quor
