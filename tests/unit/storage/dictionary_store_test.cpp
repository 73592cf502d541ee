/*
 * Runs a SQLite word list through two connections to one database file: the store under test, and
 * a raw one that plants bad rows or drops the table behind its back. Opening the store comes
 * first, because that creates the table the raw statements rely on. The two ways of reading differ
 * on bad data: the full listing fails as a whole, while the word listing skips what it can't
 * decode and leaves a log line for it.
 */
#include "storage/dictionary_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class DictionaryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = DictionaryStore::open(path_);
    // A fatal assertion returns from SetUp, so the dereference below is reached only when open
    // gave a store.
    ASSERT_TRUE(s) << s.error().chain();
    store_ = std::move(*s);
    raw_ = std::make_unique<sqlite::Connection>(*sqlite::Connection::open(path_));
  }
  void raw(std::string_view sql) { ASSERT_TRUE(raw_->execute(sql)) << sql; }

  // Order matters here: path_ is built from dir_, and members are destroyed in reverse, so both
  // connections close before the directory object goes.
  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / db::kFileName;
  std::unique_ptr<DictionaryStore> store_;
  std::unique_ptr<sqlite::Connection> raw_;
};

TEST_F(DictionaryStoreTest, AddListRemove) {
  // Holds a quote and a complete statement. It comes back unchanged as row 4, so the text is
  // stored as data and never run as SQL.
  const std::string hostile = "Robert'); DROP TABLE dictionary; --";
  ASSERT_TRUE(store_->add("Kubernetes", std::string("koo-ber-net-ees")));
  ASSERT_TRUE(store_->add("gRPC", std::nullopt));
  ASSERT_TRUE(store_->add("gRPC", std::string("")));  // the same word again, an empty hint kept as such
  ASSERT_TRUE(store_->add(hostile, std::nullopt));

  auto all = store_->list();
  ASSERT_TRUE(all) << all.error().what();
  EXPECT_THAT(*all,
              ElementsAre(DictionaryEntry{1, "Kubernetes", "koo-ber-net-ees"}, DictionaryEntry{2, "gRPC", std::nullopt},
                          DictionaryEntry{3, "gRPC", ""}, DictionaryEntry{4, hostile, std::nullopt}));
  EXPECT_EQ(nlohmann::ordered_json(all->front()).dump(),
            R"({"id":1,"word":"Kubernetes","pronunciation":"koo-ber-net-ees"})");
  EXPECT_EQ(nlohmann::ordered_json((*all)[1]).dump(), R"({"id":2,"word":"gRPC","pronunciation":null})");

  EXPECT_THAT(store_->list_words(),
              ElementsAre(DictionaryWord{"Kubernetes", "koo-ber-net-ees"}, DictionaryWord{"gRPC", std::nullopt},
                          DictionaryWord{"gRPC", ""}, DictionaryWord{hostile, std::nullopt}));

  ASSERT_TRUE(store_->remove(2));
  ASSERT_TRUE(store_->remove(999));  // no such row: still a success
  // Four rows less id 2 leaves three; the miss on 999 takes nothing away.
  EXPECT_EQ(store_->list()->size(), 3u);
}

TEST_F(DictionaryStoreTest, NullWordIsRefusedByTheSchema) {
  // Rebuilding the table from the schema constant ties the refusal below to that text itself.
  raw("DROP TABLE dictionary");
  raw(std::string(db::kCreateDictionary));
  auto r = raw_->execute("INSERT INTO dictionary (word) VALUES (NULL)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "NOT NULL constraint failed: dictionary.word");
}

TEST_F(DictionaryStoreTest, AnUnreadableRowFailsTheListButIsSkippedForADictation) {
  ASSERT_TRUE(store_->add("alpha", std::nullopt));
  // SQLite doesn't convert a blob to a column's preferred type, so the value is still a blob when
  // read back.
  raw("INSERT INTO dictionary (word) VALUES (x'6265')");                                      // a blob
  raw("INSERT INTO dictionary (word, pronunciation) VALUES ('gamma', CAST(x'ff' AS TEXT))");  // bad UTF-8
  ASSERT_TRUE(store_->add("delta", std::string("d")));

  auto all = store_->list();
  ASSERT_FALSE(all);
  EXPECT_THAT(all.error().what(), HasSubstr("Invalid column type Blob at index: 1, name: word"));

  test::LogCapture logs;
  EXPECT_THAT(store_->list_words(), ElementsAre(DictionaryWord{"alpha", std::nullopt}, DictionaryWord{"delta", "d"}));
  // Each skipped row leaves a line that says why.
  const auto skipped = logs.matching("WARN quor_varnu::storage: Skipped an unreadable dictionary row: ");
  ASSERT_EQ(skipped.size(), 2u);
  // The word sits at index 0 here but at index 1 in the full listing, since the two reads select
  // different columns.
  EXPECT_THAT(skipped[0], HasSubstr("Invalid column type Blob at index: 0, name: word"));
}

TEST_F(DictionaryStoreTest, ListWordsIsEmptyWhenTheQueryCannotRun) {
  ASSERT_TRUE(store_->add("alpha", std::nullopt));
  raw("DROP TABLE dictionary");
  test::LogCapture logs;
  // The word listing returns a plain container with no error in it, so a failed query shows only
  // as an empty result plus the log line below.
  EXPECT_TRUE(store_->list_words().empty());
  // The store's connection prepares against the schema it last read, so its
  // first step is what finds the table gone.
  EXPECT_TRUE(
      logs.contains("WARN quor_varnu::storage: Dictionary word query stopped after 0 rows: no such table: dictionary"));
  EXPECT_FALSE(store_->list());
  auto r = store_->add("beta", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "no such table: dictionary");
}

}  // namespace
}  // namespace quor
