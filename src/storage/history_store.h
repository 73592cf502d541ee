#pragma once
// The history of dictations: the `history` table, its records as the page
// receives them, and the statistics records computed from it.
//
// JSON: every record here converts to nlohmann::ordered_json (`ordered_json
// j = entry;`, also for vectors) as an object whose keys are the field names
// in declaration order. Nothing reads these forms back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "storage/database.h"
#include "storage/sqlite.h"

namespace quor {

// One row of `history` as the page receives it.
struct HistoryEntry {
  std::int64_t id = 0;
  std::string created_at;  // local time "%Y-%m-%dT%H:%M:%S"
  std::string zod_name;
  std::string zod_dera;
  std::string raw_text;
  std::string polished_text;
  std::optional<std::string> language;
  std::optional<std::int64_t> duration_ms;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The values of a new history row; `created_at` is stamped by the store.
struct NewHistoryRow {
  std::string zod_name;
  std::string zod_dera;
  std::string raw_text;
  std::string polished_text;
  std::optional<std::string> language;
  std::optional<std::int64_t> duration_ms;
};

// The columns that the usage statistics read from one row. The texts point
// into SQLite's buffer for the row being visited: they are valid only during
// the visit, and whoever keeps one copies it.
struct HistoryStatsView {
  std::string_view created_at;
  std::string_view polished_text;
  std::string_view raw_text;
  std::optional<std::int64_t> duration_ms;  // read by visit_time_stats_rows() only
};

// Called once per row, under the store's lock: it must not call
// back into the store.
using HistoryStatsVisitor = std::function<void(const HistoryStatsView&)>;

struct StatsSummary {
  std::uint64_t total_dictations = 0;
  std::uint64_t total_words = 0;
  std::uint64_t today = 0;
  std::uint64_t streak = 0;
};

struct DayStats {
  std::string date;  // "%Y-%m-%d"
  double saved_seconds = 0;
  std::uint64_t words = 0;
  std::uint64_t dictations = 0;
  double typed_seconds = 0;
  double spoke_seconds = 0;
  double measured_seconds = 0;
  std::uint64_t measured_words = 0;
};

struct TimeStats {
  std::vector<DayStats> days;        // ascending by date
  std::optional<std::string> since;  // the first day's date; null when there are none
};

void to_json(nlohmann::ordered_json& j, const HistoryEntry& e);
void to_json(nlohmann::ordered_json& j, const StatsSummary& s);
void to_json(nlohmann::ordered_json& j, const DayStats& d);
void to_json(nlohmann::ordered_json& j, const TimeStats& t);

// Reads the current row of the history page query (id, five texts, optional
// text, optional integer).
[[nodiscard]] Result<HistoryEntry> read_history_row(const sqlite::Statement& row);

// Owner of one connection to the database file, used for the `history` table.
//
// Thread safety: any thread. Each operation takes the store's lock for its
// statements and the reading of their rows, and releases it before
// returning; no operation waits on anything but SQLite's busy timeout.
class HistoryStore {
 public:
  // Opens the database file and creates `history` when missing. The error is
  // SQLite's text; the caller adds its own context.
  [[nodiscard]] static Result<std::unique_ptr<HistoryStore>> open(const std::filesystem::path& db_path,
                                                                  const sqlite::OpenOptions& options = {});

  // Inserts one row stamped with `now` in local time and, only when that
  // succeeded, prunes the table to the newest kHistoryKeep rows, both under
  // one hold of the lock. Either failure is returned as SQLite's error.
  [[nodiscard]] Status insert_and_prune(const NewHistoryRow& row,
                                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

  // The rows newest first, at most `limit`, skipping the `offset` newest.
  // A row that cannot be read fails the whole call.
  [[nodiscard]] Result<std::vector<HistoryEntry>> list(std::uint32_t limit, std::uint32_t offset);

  // Deletes every row (ids are never reused afterwards).
  [[nodiscard]] Status clear();

  // Visits every row's created_at, polished_text and raw_text, for the
  // summary, without copying them. A row that cannot be read (a wrong column
  // type, invalid UTF-8) ends the visit and fails the call; the rows visited
  // before it have been seen, so the caller drops what it gathered.
  [[nodiscard]] Status visit_stats_rows(const HistoryStatsVisitor& visit);
  // The same plus duration_ms, for the per-day statistics.
  [[nodiscard]] Status visit_time_stats_rows(const HistoryStatsVisitor& visit);

  explicit HistoryStore(std::unique_ptr<db::GuardedConnection> conn) : conn_(std::move(conn)) {}

 private:
  std::unique_ptr<db::GuardedConnection> conn_;
};

}  // namespace quor
