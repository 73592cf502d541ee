// History, dictionary and snippet commands through the dispatcher on a real
// database.

#include <gtest/gtest.h>

#include "support/command_fixture.h"
#include "commands/data_commands.h"

namespace quor::test {
namespace {

using ::testing::IsEmpty;

// The count n is in pieces, not bytes: repeat("ж", 100) gives 100 letters in 200 bytes. Zero or a
// negative n gives an empty string.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Refusals are checked against the store as well as the answer, and the rows accepted along the
// way add up to the counts tested at the end.
TEST(DataCommands, DictionaryEntriesAreCheckedThenStored) {
  CommandFixture f;
  const std::string cyr100 = repeat("ж", 100);
  struct Case {
    const char* args;  // JSON
    std::optional<std::string> error;
    std::optional<DictionaryEntry> stored;  // id ignored
  };
  // The word is trimmed before it is stored, but the pronunciation is kept as sent: " dayv " keeps
  // its blanks, and an empty text stays distinct from null. The ideographic space U+3000 counts as
  // a blank, so a word made of blanks alone is refused as empty.
  const Case cases[] = {
      {R"({"word": "  Quor  ", "pronunciation": null})", std::nullopt, DictionaryEntry{0, "Quor", std::nullopt}},
      {R"({"word": "Varnu", "pronunciation": ""})", std::nullopt, DictionaryEntry{0, "Varnu", ""}},
      {R"({"word": "Dive", "pronunciation": " dayv "})", std::nullopt, DictionaryEntry{0, "Dive", " dayv "}},
      {R"({"word": " \t\n\u3000 ", "pronunciation": null})", "Word cannot be empty", std::nullopt},
      {R"({"word": "", "pronunciation": "x"})", "Word cannot be empty", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The size is taken afresh for each row because accepted rows stay in the store and the count
    // grows through the loop.
    auto before = f.dictionary->list().value().size();
    auto got = f.call("add_dictionary_entry", Json::parse(c.args));
    if (c.error) {
      EXPECT_FALSE(got.ok);
      EXPECT_EQ(got.value, *c.error);
      EXPECT_EQ(f.dictionary->list().value().size(), before);
    } else {
      ASSERT_TRUE(got.ok) << got;
      auto entries = f.dictionary->list().value();
      ASSERT_EQ(entries.size(), before + 1);
      // The test relies on list() returning entries in the order they were added, so the new one
      // is at the back.
      EXPECT_EQ(entries.back().word, c.stored->word);
      EXPECT_EQ(entries.back().pronunciation, c.stored->pronunciation);
    }
  }
  // Lengths are counted in characters: 100 Cyrillic letters (200 bytes) fit.
  struct Limit {
    Json args;
    const char* error;
  };
  // A null error marks a row that must be accepted. The last row has 101 characters with a blank
  // as the final one and is still refused, so the pronunciation is measured untrimmed.
  for (const Limit& l :
       {Limit{{{"word", cyr100}, {"pronunciation", nullptr}}, nullptr},
        Limit{{{"word", cyr100 + "ж"}, {"pronunciation", nullptr}}, "Word is too long (max 100 characters)"},
        Limit{{{"word", "x"}, {"pronunciation", cyr100}}, nullptr},
        Limit{{{"word", "x"}, {"pronunciation", cyr100 + " "}}, "Pronunciation is too long (max 100 characters)"}}) {
    SCOPED_TRACE(l.args.dump());
    auto got = f.call("add_dictionary_entry", l.args);
    if (l.error) {
      EXPECT_FALSE(got.ok);
      EXPECT_EQ(got.value, l.error);
    } else {
      EXPECT_TRUE(got.ok) << got;
    }
  }
  // The same word twice is fine.
  EXPECT_TRUE(f.call("add_dictionary_entry", {{"word", "Quor"}, {"pronunciation", nullptr}}).ok);

  auto listed = f.call("get_dictionary");
  ASSERT_TRUE(listed.ok);
  // Six entries are three from the first table, two from the limits and the repeated word. The
  // refused rows add nothing.
  ASSERT_EQ(listed.value.size(), 6u);
  EXPECT_EQ(listed.value[0]["word"], "Quor");
  EXPECT_EQ(listed.value[0]["pronunciation"], nullptr);
  // The id is read from the listing because the inserts above do not return one that the test
  // could use.
  const auto id = listed.value[0]["id"].get<std::int64_t>();
  EXPECT_TRUE(f.call("remove_dictionary_entry", {{"id", id}}).ok);
  EXPECT_TRUE(f.call("remove_dictionary_entry", {{"id", 999999}}).ok);  // no such row: still fine
  EXPECT_EQ(f.call("get_dictionary").value.size(), 5u);
}

TEST(DataCommands, SnippetsAreCheckedNormalisedAndRemovedByTheirKey) {
  CommandFixture f;
  struct Case {
    std::string trigger;
    std::string body;
    const char* error;  // null: accepted
  };
  // 1998 letters and two blanks make exactly the 2000 allowed. The blanks stand at the end so that
  // a trimmed body would show up in the comparison further down.
  const std::string body2000 = repeat("b", 1998) + "  ";
  // The rows sit on both sides of each limit: 100 and 101 characters for the trigger, counted in
  // letters although each "я" takes two bytes, and 2000 and 2001 for the body. A body of blanks
  // alone is refused even though an accepted body keeps its blanks.
  const Case cases[] = {
      {" My Signature ", "Best,\nQuor ", nullptr},
      {"   ", "x", "Trigger cannot be empty"},
      {repeat("я", 101), "x", "Trigger is too long (max 100 characters)"},
      {"blank body", " \n\t", "Body cannot be empty"},
      {"long", repeat("b", 2001), "Body is too long (max 2000 characters)"},
      {"just fits", body2000, nullptr},
      {repeat("я", 100), "x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    auto got = f.call("add_snippet", {{"trigger", c.trigger}, {"body", c.body}});
    if (c.error) {
      EXPECT_FALSE(got.ok);
      EXPECT_EQ(got.value, c.error);
    } else {
      EXPECT_TRUE(got.ok) << got;
    }
  }
  auto listed = f.call("get_snippets");
  ASSERT_TRUE(listed.ok);
  // Three of the seven rows were accepted: the signature, the body that just fits and the trigger
  // of 100 letters.
  ASSERT_EQ(listed.value.size(), 3u);
  // The trigger comes back trimmed and in lower case, while the body keeps its line break and
  // final blank.
  EXPECT_EQ(listed.value[0], (Json{{"trigger", "my signature"}, {"body", "Best,\nQuor "}}));
  EXPECT_EQ(listed.value[1]["body"], body2000);  // stored as sent, blanks kept

  // A trigger that differs only in case is the same key.
  auto dup = f.call("add_snippet", {{"trigger", "MY SIGNATURE"}, {"body", "other"}});
  EXPECT_FALSE(dup.ok);
  // Just the column name is looked for in the error, so the wording around it may change.
  EXPECT_NE(dup.value.get<std::string>().find("snippets.trigger"), std::string::npos) << dup;
  // The refused duplicate must not have replaced the body already stored under that key.
  EXPECT_EQ(f.call("get_snippets").value[0]["body"], "Best,\nQuor ");

  // Removal normalises the trigger as adding does, so "MY SIGNATURE " finds the row stored as "my
  // signature". A trigger without a row also succeeds, as with dictionary ids.
  EXPECT_TRUE(f.call("remove_snippet", {{"trigger", "MY SIGNATURE "}}).ok);
  EXPECT_TRUE(f.call("remove_snippet", {{"trigger", "nothing like it"}}).ok);
  // Three rows less one: the second removal succeeded without taking anything.
  EXPECT_EQ(f.call("get_snippets").value.size(), 2u);
}

TEST(DataCommands, HistoryPagesNewestFirstAndClears) {
  CommandFixture f;
  // Rows are numbered in the order of insertion, so with the newest first an offset of n starts at
  // "raw " followed by 50 - n.
  for (int i = 1; i <= 50; ++i) {
    NewHistoryRow row{"app", "General", "raw " + std::to_string(i), "", std::nullopt, i * 10};
    ASSERT_TRUE(f.history->insert_and_prune(row).has_value());
  }
  struct Case {
    std::uint32_t limit, offset;
    size_t count;
    const char* first_raw;
  };
  // Offset 40 leaves 10 of the 50 rows, though 20 were asked for. The largest 32-bit value is
  // tried both as limit and as offset: at offset 49 it returns the one oldest row, and as an
  // offset it gives an empty page instead of an error.
  for (const Case& c : {Case{20, 0, 20, "raw 50"}, Case{20, 40, 10, "raw 10"}, Case{0, 0, 0, nullptr},
                        Case{4294967295u, 49, 1, "raw 1"}, Case{10, 4294967295u, 0, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.offset);
    auto got = f.call("get_history", {{"limit", c.limit}, {"offset", c.offset}});
    ASSERT_TRUE(got.ok) << got;
    ASSERT_EQ(got.value.size(), c.count);
    // Empty pages have no first element, so the checks on a record are skipped for them.
    if (c.first_raw) {
      EXPECT_EQ(got.value[0]["raw_text"], c.first_raw);
      EXPECT_EQ(got.value[0].size(), 8u);
      // The same record as the store's own JSON form of the row.
      auto stored = f.history->list(1, c.offset);
      ASSERT_TRUE(stored.has_value());
      // The row goes through ordered_json and is then converted to Json, the type of the answer,
      // so that the two sides can be compared.
      nlohmann::ordered_json record = stored->front();
      EXPECT_EQ(got.value[0], Json(std::move(record)));
    }
  }
  EXPECT_TRUE(f.call("clear_history").ok);
  EXPECT_THAT(f.call("get_history", {{"limit", 10}, {"offset", 0}}).value, IsEmpty());
}

}  // namespace
}  // namespace quor::test
