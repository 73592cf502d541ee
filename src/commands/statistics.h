#pragma once
// Usage statistics from the history table: get_stats (dictations, words,
// today, the streak of consecutive days) and get_time_stats (per calendar
// day: words, dictations, and the time saved by speaking instead of
// typing). Both read every row anew; nothing is cached, and no row's texts
// are copied: each row is counted while the store visits it.
//
// Dates are calendar dates in local time. `created_at` is read by a strict
// parser of "%Y-%m-%dT%H:%M:%S" (nothing before or after it); "today" is
// the local date of the call; the streak steps back one calendar day at a
// time, never 86,400 seconds, so a day of 23 or 25 hours counts once.
// Words are the pieces between runs of Unicode White_Space.
//
// Thread safety: the functions are pure and a builder belongs to one call;
// the bodies hold the history store's lock while its rows are visited.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/command_context.h"
#include "commands/dispatch.h"
#include "storage/history_store.h"

namespace quor::commands {

// Assumed typing speed, and speaking speed for rows without a measured
// duration, in words per minute.
inline constexpr double kTypingWpm = 40.0;
inline constexpr double kSpeakingWpm = 140.0;

// The calendar date of a "%Y-%m-%dT%H:%M:%S" time stamp (a four-digit year;
// month, day, hour, minute and second in range, the second up to 60 for a
// leap second); none for anything else.
[[nodiscard]] std::optional<std::chrono::year_month_day> parse_timestamp_date(std::string_view created_at);

// The local calendar date of `now` (the TZ rules in force).
[[nodiscard]] std::chrono::year_month_day local_date_of(std::chrono::system_clock::time_point now);

// The number of pieces of `text` between runs of White_Space.
[[nodiscard]] std::uint64_t count_words(std::string_view text);

// The text a row's words are counted in: `polished_text` unless it is blank,
// else `raw_text`.
[[nodiscard]] std::string_view counted_text(const HistoryStatsView& row);

// The summary, gathered one row at a time so the rows are never held.
class SummaryBuilder {
 public:
  explicit SummaryBuilder(std::chrono::year_month_day today);
  void add(const HistoryStatsView& row);
  [[nodiscard]] StatsSummary finish();

 private:
  StatsSummary summary_;
  int today_;
  std::vector<int> active_;  // day numbers of the rows with a readable stamp
};

// The per-day statistics, gathered one row at a time.
class TimeStatsBuilder {
 public:
  void add(const HistoryStatsView& row);
  [[nodiscard]] TimeStats finish();

 private:
  std::map<int, DayStats> by_day_;  // by day number, which is date order
  // The day of the row before: rows mostly arrive in date order, so the next
  // row's day is usually this one and needs no search.
  int last_day_ = 0;
  DayStats* last_ = nullptr;
};

// Adds get_stats and get_time_stats; `context` must outlive the dispatcher.
void add_statistics_commands(Dispatcher& dispatcher, const CommandContext& context);

}  // namespace quor::commands
