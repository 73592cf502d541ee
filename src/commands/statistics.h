#pragma once
// Usage statistics from the history table: get_stats (dictations, words,
// today, the streak of consecutive days) and get_time_stats (per calendar
// day: words, dictations, and the time saved by speaking instead of
// typing). Both read every row anew; nothing is cached. No row's texts are
// copied: while the store visits a row, its date is parsed and its words are
// counted (CountedRow); the rest is computed after the store's lock is gone.
//
// Dates are calendar dates in local time. `created_at` is read by a strict
// parser of "%Y-%m-%dT%H:%M:%S" (nothing before or after it); "today" is
// the local date of the call; the streak steps back one calendar day at a
// time, never 86,400 seconds, so a day of 23 or 25 hours counts once.
// Words are the pieces between runs of Unicode White_Space.
//
// Thread safety: the functions are pure; the bodies hold the history store's
// lock only while its rows are visited.

#include <chrono>
#include <cstdint>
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

// What the statistics need of one history row, taken while the store
// visits it: the texts are not kept.
struct CountedRow {
  std::optional<std::chrono::year_month_day> date;  // none when created_at does not parse
  std::uint64_t words = 0;                          // of counted_text
  std::optional<std::int64_t> duration_ms;
};
[[nodiscard]] CountedRow count_row(const HistoryStatsView& row);

[[nodiscard]] StatsSummary summarize(const std::vector<CountedRow>& rows, std::chrono::year_month_day today);
[[nodiscard]] TimeStats time_stats(const std::vector<CountedRow>& rows);

// Adds get_stats and get_time_stats; `context` must outlive the dispatcher.
void add_statistics_commands(Dispatcher& dispatcher, const CommandContext& context);

}  // namespace quor::commands
