// Statistics through the dispatcher on a real history table: calendar days
// in local time across month and year ends and both DST changes of a zone
// set for the test, strict time stamps, and words split on White_Space.

#include "commands/statistics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/command_fixture.h"
#include "storage/database.h"
#include "storage/sqlite.h"

namespace quor::test {
namespace {

using namespace std::chrono;

// Central European time with its DST rules, written out so the test needs no
// time-zone database: CEST from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
constexpr const char* kBerlinLike = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets the process-wide TZ variable for the lifetime of the object and puts the earlier state back
// afterwards. Both ends call tzset(), because the C library keeps its own copy of the zone rules
// and need not notice a changed variable by itself.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The value is copied into a string before setenv() runs, since the pointer from getenv()
    // refers to the environment itself and may not outlive a change to it.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    // A variable that was unset must be unset again. Setting it to an empty string would be a
    // different state from having no TZ at all.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // nullopt means TZ was absent, which is distinct from present but empty.
  std::optional<std::string> old_;
};

// One history record. The default text has two words, so a row given nothing but a stamp adds
// exactly one dictation and two words to the totals.
struct Row {
  std::string created_at;
  std::string raw_text = "one two";
  std::string polished_text;
  std::optional<std::int64_t> duration_ms;
};

// Writes the rows through a second connection to the fixture's database file, using the program's
// own insert statement, so the table is filled in the column order that db::kInsertHistory
// expects. The function returns void because the ASSERT macros need that.
void insert_rows(CommandFixture& f, const std::vector<Row>& rows) {
  auto db = sqlite::Connection::open(f.dir / "quor_varnu.db").value();
  for (const Row& r : rows) {
    // A new statement for each row means that no bindings carry over from the row before.
    auto st = db.prepare(db::kInsertHistory).value();
    ASSERT_TRUE(st.bind(1, r.created_at).has_value());
    ASSERT_TRUE(st.bind(2, "app").has_value());
    ASSERT_TRUE(st.bind(3, "General").has_value());
    ASSERT_TRUE(st.bind(4, r.raw_text).has_value());
    ASSERT_TRUE(st.bind(5, r.polished_text).has_value());
    ASSERT_TRUE(st.bind(6, std::nullopt).has_value());
    // An empty optional is bound here for a row without a recorded duration, which the statistics
    // must tell apart from a measured one.
    ASSERT_TRUE(st.bind(7, r.duration_ms).has_value());
    ASSERT_TRUE(st.run().has_value());
  }
}

// Builds an instant from a UTC calendar date. sys_days counts from the epoch without looking at
// TZ, so the zone set by the test affects how the commands read the instant, not the instant
// itself.
system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int min) {
  return sys_days(year_month_day{year(y), month(m), day(d)}) + hours(h) + minutes(min);
}

// Runs both commands against a fixed clock for every case and compares totals, streak and the list
// of days. A streak may start today or yesterday: stamps on 06-09 and 06-08 with now on 06-10 give
// 2, while 06-10 and 06-08 give 1 because the gap ends it.
TEST(Statistics, CalendarDaysInLocalTime) {
  ScopedTz tz(kBerlinLike);
  struct Case {
    const char* name;
    system_clock::time_point now;  // given in UTC; the comment says the local time
    std::vector<std::string> stamps;
    std::uint64_t today, streak;
    std::vector<std::string> days;  // get_time_stats, ascending
  };
  // Each stamp breaks one rule of the expected form: a fraction, a zone suffix, a space for the T,
  // month 13, 29 February in a common year, a two-digit year, hour 24, no text, and a leading
  // space. They still count as rows, so nine of them give 9 dictations and 18 words, but no day.
  const std::string junk[] = {
      "2024-06-01T10:00:00.5", "2024-06-01T10:00:00Z", "2024-06-01 10:00:00", "2024-13-01T10:00:00",
      "2023-02-29T10:00:00",   "24-06-01T10:00:00",    "2024-06-01T24:00:00", "",
      " 2024-06-01T10:00:00"};
  const Case cases[] = {
      {"empty", utc(2024, 6, 10, 10, 0), {}, 0, 0, {}},
      {"today, yesterday and the day before",
       utc(2024, 6, 10, 10, 0),  // 12:00
       {"2024-06-10T08:00:00", "2024-06-09T23:59:59", "2024-06-08T00:00:00", "2024-06-10T09:00:00"},
       2,
       3,
       {"2024-06-08", "2024-06-09", "2024-06-10"}},
      {"nothing today: the streak runs from yesterday",
       utc(2024, 6, 10, 10, 0),
       {"2024-06-09T10:00:00", "2024-06-08T10:00:00"},
       0,
       2,
       {"2024-06-08", "2024-06-09"}},
      {"a gap yesterday",
       utc(2024, 6, 10, 10, 0),
       {"2024-06-10T10:00:00", "2024-06-08T10:00:00"},
       1,
       1,
       {"2024-06-08", "2024-06-10"}},
      {"neither today nor yesterday", utc(2024, 6, 10, 10, 0), {"2024-06-08T10:00:00"}, 0, 0, {"2024-06-08"}},
      {"across the year's end",
       utc(2025, 1, 2, 11, 0),  // 12:00
       {"2025-01-02T09:00:00", "2024-12-31T18:00:00", "2025-01-01T00:30:00"},
       1,
       3,
       {"2024-12-31", "2025-01-01", "2025-01-02"}},
      {"across February's end in a leap year",
       utc(2024, 3, 1, 11, 0),
       {"2024-02-28T10:00:00", "2024-02-29T10:00:00", "2024-03-01T10:00:00"},
       1,
       3,
       {"2024-02-28", "2024-02-29", "2024-03-01"}},
      {"across a 30-day month's end",
       utc(2024, 5, 1, 10, 0),
       {"2024-04-30T23:00:00", "2024-05-01T07:00:00"},
       1,
       2,
       {"2024-04-30", "2024-05-01"}},
      {"the night after the 23-hour day",
       utc(2024, 3, 31, 22, 30),  // 2024-04-01 00:30 CEST; 24 h earlier it was still 03-30
       {"2024-04-01T00:10:00", "2024-03-31T12:00:00", "2024-03-30T22:00:00"},
       1,
       3,
       {"2024-03-30", "2024-03-31", "2024-04-01"}},
      {"the evening of the 25-hour day",
       utc(2024, 10, 27, 22, 30),  // 2024-10-27 23:30 CET; 24 h earlier it was already 10-27
       {"2024-10-27T02:30:00", "2024-10-26T12:00:00", "2024-10-25T12:00:00"},
       1,
       3,
       {"2024-10-25", "2024-10-26", "2024-10-27"}},
      {"today is the local date, not the UTC one",
       utc(2024, 6, 30, 22, 30),  // 2024-07-01 00:30 CEST
       {"2024-07-01T00:00:00", "2024-06-30T23:59:59"},
       1,
       2,
       {"2024-06-30", "2024-07-01"}},
      {"unparsable stamps count only as dictations and words",
       utc(2024, 6, 1, 10, 0),
       {std::begin(junk), std::end(junk)},
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    // Names the case in the output of any failure below, including those raised inside
    // insert_rows.
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps the rows of one case out of the totals of the next.
    CommandFixture f;
    f.now = c.now;
    std::vector<Row> rows;
    for (const auto& s : c.stamps) rows.push_back(Row{.created_at = s, .polished_text = {}, .duration_ms = {}});
    insert_rows(f, rows);

    auto stats = f.call("get_stats");
    ASSERT_TRUE(stats.ok) << stats;
    // The whole object is compared, so an extra or missing key fails as well as a wrong number.
    // The factor 2 comes from the default text of Row.
    EXPECT_EQ(stats.value, (Json{{"total_dictations", c.stamps.size()},
                                 {"total_words", 2 * c.stamps.size()},
                                 {"today", c.today},
                                 {"streak", c.streak}}));

    auto time = f.call("get_time_stats");
    ASSERT_TRUE(time.ok) << time;
    std::vector<std::string> days;
    std::uint64_t dictations = 0;
    for (const auto& d : time.value["days"]) {
      days.push_back(d["date"].get<std::string>());
      dictations += d["dictations"].get<std::uint64_t>();
    }
    EXPECT_EQ(days, c.days);
    // The days are ascending, so the first one is also the start of the history. Without any dated
    // row, "since" is null rather than an empty string.
    EXPECT_EQ(time.value["since"], c.days.empty() ? Json(nullptr) : Json(c.days.front()));
    EXPECT_EQ(dictations, c.days.empty() ? 0 : c.stamps.size());  // every stamp parses, or none
  }
}

// Checks the time estimates with texts of known length. Typing is reckoned at 40 words a minute
// and unmeasured speech at 140: 140 words take 210 s to type and 60 s to say, which saves 150 s. A
// positive duration in milliseconds replaces the speech estimate.
TEST(Statistics, TimeSavedPerDay) {
  CommandFixture f;
  // Gives n words with single spaces between them and none at the ends.
  auto words = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += i ? " w" : "w";
    return s;
  };
  insert_rows(f, {
                     // out of date order on purpose
                     {"2024-05-02T09:00:00", words(140), "", std::nullopt},  // typed 210, spoke 60
                     {"2024-05-01T09:00:00", "raw", words(40), 15000},       // typed 60, spoke 15 (measured)
                     {"2024-05-01T10:00:00", words(10), " \n", 30000},       // blank polish: raw counts; saves 0
                     {"2024-05-03T10:00:00", words(14), "", 0},              // 0 ms: not measured
                     {"2024-05-03T11:00:00", words(14), "", -5},             // negative: not measured
                 });
  auto got = f.call("get_time_stats");
  ASSERT_TRUE(got.ok) << got;
  const Json& days = got.value["days"];
  // Five rows fall on three dates, and the size must be right before the days are indexed below.
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(got.value["since"], "2024-05-01");

  const Json& may1 = days[0];
  EXPECT_EQ(may1["date"], "2024-05-01");
  EXPECT_EQ(may1["dictations"], 2);
  // 40 words from the polished text of the first row and 10 from the raw text of the second. The
  // word "raw" is not counted, because a polished text that is not blank takes its place.
  EXPECT_EQ(may1["words"], 50);
  EXPECT_DOUBLE_EQ(may1["typed_seconds"].get<double>(), 60.0 + 15.0);
  EXPECT_DOUBLE_EQ(may1["spoke_seconds"].get<double>(), 15.0 + 30.0);
  // The first row saves 60 - 15 = 45 s. The second would save 15 - 30 = -15 s and counts as 0.
  // Subtracting the day's totals instead would give 75 - 45 = 30 s.
  EXPECT_DOUBLE_EQ(may1["saved_seconds"].get<double>(), 45.0);  // each row clamped on its own
  EXPECT_DOUBLE_EQ(may1["measured_seconds"].get<double>(), 45.0);
  EXPECT_EQ(may1["measured_words"], 50);

  const Json& may2 = days[1];
  EXPECT_DOUBLE_EQ(may2["typed_seconds"].get<double>(), 210.0);
  EXPECT_DOUBLE_EQ(may2["spoke_seconds"].get<double>(), 60.0);
  EXPECT_DOUBLE_EQ(may2["saved_seconds"].get<double>(), 150.0);
  // An estimated speaking time adds to spoke_seconds but never to the measured sums, so these stay
  // at zero for a day without durations.
  EXPECT_DOUBLE_EQ(may2["measured_seconds"].get<double>(), 0.0);
  EXPECT_EQ(may2["measured_words"], 0);

  const Json& may3 = days[2];
  EXPECT_EQ(may3["dictations"], 2);
  EXPECT_DOUBLE_EQ(may3["spoke_seconds"].get<double>(), 12.0);  // 28 words at 140 wpm
  EXPECT_EQ(may3["measured_words"], 0);
  // Pins the number of keys in a day, so a field added to or dropped from the answer shows up here
  // even though its value is not checked.
  EXPECT_EQ(may3.size(), 8u);
}

// Covers short texts first, then longer ones, then every ASCII byte except NUL in every tried
// position. Bytes that are not valid UTF-8 count as part of a word, so "\xff \xfe" has two.
TEST(Statistics, WordsAreSplitOnWhiteSpace) {
  struct Case {
    const char* text;
    std::uint64_t words;
  };
  for (const Case& c : {Case{"", 0}, Case{" \t\r\n\v\f", 0}, Case{"one", 1}, Case{"  one  two\tthree\n", 3},
                        Case{"a\u00a0b\u3000c\u2028d\u0085e", 5},  // no-break, ideographic, line sep, NEL
                        Case{"a\u200bb", 1},                       // zero width space is not white space
                        Case{"a\x1f"
                             "b",
                             1},  // nor is the unit separator
                        Case{"привет  мир", 2}, Case{"\xff \xfe", 2}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(commands::count_words(c.text), c.words);
  }
  // Longer texts, whose ASCII runs are read several bytes at a time: words
  // across run boundaries, and every ASCII byte as the separator at every
  // position of a run.
  struct Long {
    std::string text;
    std::uint64_t words;
  };
  // The control bytes 0x08 and 0x0e lie just outside the white range 0x09 to 0x0d, and 0x1f lies
  // just below the space. A range test that is off by one would split the last text.
  const Long longer[] = {
      {"one two three four five six seven eight nine ten", 10},
      {std::string(23, ' ') + "x" + std::string(17, '\t'), 1},
      {std::string(40, 'x'), 1},
      {"abcdefg hijklmno\npqrstuvwxyz", 3},
      {"abcdefgh\u00a0ijklmnop\u3000qrstuvwx yz", 4},
      {"\u00a0\u00a0abcdefghijklmnopq\u2028", 1},
      {"abcdefgh\u200bijklmnop", 1},
      {"\x08\x0e\x1f\x7f\x08\x0e\x1f\x7f\x08", 1},
  };
  for (const Long& c : longer) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(commands::count_words(c.text), c.words);
  }
  for (int b = 1; b < 0x80; ++b) {
    const bool white = b == ' ' || (b >= 0x09 && b <= 0x0d);
    // The lead moves the first separator through offsets 0 to 16, and the three-byte units after
    // it move the later ones on, so the separators meet different places in a run.
    for (std::size_t lead = 0; lead < 17; ++lead) {
      SCOPED_TRACE(testing::Message() << "byte " << b << " after " << lead);
      std::string text(lead, 'a');
      for (int w = 0; w < 10; ++w) text += std::string(1, static_cast<char>(b)) + "bc";
      // A white byte splits off ten "bc" words, plus the lead when it is not empty: 10 or 11. Any
      // other byte joins everything into one word.
      EXPECT_EQ(commands::count_words(text), white ? (lead ? 11u : 10u) : 1u);
    }
  }
}

// Looks at whether a date comes back, not at which date it is.
TEST(Statistics, TimeStampsAreReadStrictly) {
  struct Case {
    const char* stamp;
    bool date;
  };
  // Second 60 is accepted, as for a leap second, while minute 60 is refused. "+024" has the right
  // width for a year, so a number parser that takes a sign would let it through.
  for (const Case& c :
       {Case{"2024-02-29T23:59:59", true}, Case{"2024-12-31T00:00:60", true}, Case{"2023-02-29T10:00:00", false},
        Case{"2024-04-31T10:00:00", false}, Case{"2024-00-10T10:00:00", false}, Case{"2024-01-10T10:60:00", false},
        Case{"2024-01-10t10:00:00", false}, Case{"2024-01-10T10:00:00 ", false}, Case{"2024-1-10T10:00:00", false},
        Case{"+024-01-10T10:00:00", false}}) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(commands::parse_timestamp_date(c.stamp).has_value(), c.date);
  }
}

}  // namespace
}  // namespace quor::test
