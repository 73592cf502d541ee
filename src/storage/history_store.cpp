/*
 * Stores finished dictations, pages through them and feeds the statistics, over one locked SQLite
 * connection. An insert is followed by a prune under the same lock, which bounds the table. Pages
 * are copied into owning records, while statistics rows go to a callback as views, so a walk over
 * the whole table copies no text. The JSON converters at the top only shape records for output and
 * touch neither the lock nor the database.
 */
#include "storage/history_store.h"

#include <algorithm>

#include "core/time.h"

namespace quor {

namespace {

nlohmann::ordered_json optional_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json optional_json(const std::optional<std::int64_t>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// Moves a failed result's error into `err` and tells whether there was a value. This lets
// read_history_row handle results of different types with one error variable.
template <class T, class E>
bool take(Result<T>& r, E& err) {
  if (r) return true;
  err = std::move(r.error());
  return false;
}

// Reads the current row of a statistics query into `row`.
Status read_stats_row(const sqlite::Statement& s, bool with_duration, HistoryStatsView& row) {
  auto created = s.column_text_view(0);
  if (!created) return fail(std::move(created.error()));
  auto polished = s.column_text_view(1);
  if (!polished) return fail(std::move(polished.error()));
  auto raw = s.column_text_view(2);
  if (!raw) return fail(std::move(raw.error()));
  row.created_at = *created;
  row.polished_text = *polished;
  row.raw_text = *raw;
  // The summary query selects three columns, so column 3 may be read only for the query that has
  // it. Otherwise `duration_ms` keeps its initial empty value.
  if (with_duration) {
    auto duration = s.column_optional_int64(3);
    if (!duration) return fail(std::move(duration.error()));
    // Assigned even when the column is NULL, so a duration from the previous row cannot carry over
    // into this one.
    row.duration_ms = *duration;
  }
  return {};
}

// Shared walk behind both statistics visits. `with_duration` must agree with the columns of `sql`.
// The lock is held across every call of `visit`, and std::mutex is not recursive, so a visitor
// that used the same store would block itself.
Status visit_rows(db::GuardedConnection& guarded, std::string_view sql, bool with_duration,
                  const HistoryStatsVisitor& visit) {
  auto conn = guarded.lock();
  auto stmt = conn->prepare(sql);
  if (!stmt) return fail(std::move(stmt.error()));
  // One view serves all rows; its texts are replaced after each step, before the visitor sees
  // them.
  HistoryStatsView row;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return {};
    if (auto read = read_stats_row(*stmt, with_duration, row); !read) return read;
    visit(row);
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const HistoryEntry& e) {
  j = nlohmann::ordered_json::object();
  j["id"] = e.id;
  j["created_at"] = e.created_at;
  j["zod_name"] = e.zod_name;
  j["zod_dera"] = e.zod_dera;
  j["raw_text"] = e.raw_text;
  j["polished_text"] = e.polished_text;
  j["language"] = optional_json(e.language);
  j["duration_ms"] = optional_json(e.duration_ms);
}

void to_json(nlohmann::ordered_json& j, const StatsSummary& s) {
  j = nlohmann::ordered_json::object();
  j["total_dictations"] = s.total_dictations;
  j["total_words"] = s.total_words;
  j["today"] = s.today;
  j["streak"] = s.streak;
}

void to_json(nlohmann::ordered_json& j, const DayStats& d) {
  j = nlohmann::ordered_json::object();
  j["date"] = d.date;
  j["saved_seconds"] = d.saved_seconds;
  j["words"] = d.words;
  j["dictations"] = d.dictations;
  j["typed_seconds"] = d.typed_seconds;
  j["spoke_seconds"] = d.spoke_seconds;
  j["measured_seconds"] = d.measured_seconds;
  j["measured_words"] = d.measured_words;
}

void to_json(nlohmann::ordered_json& j, const TimeStats& t) {
  j = nlohmann::ordered_json::object();
  // Each element goes through the DayStats overload above; no days gives an empty array, and
  // `since` is then null.
  j["days"] = t.days;
  j["since"] = optional_json(t.since);
}

Result<HistoryEntry> read_history_row(const sqlite::Statement& s) {
  HistoryEntry e;
  Error err;
  auto id = s.column_int64(0);
  if (!take(id, err)) return fail(std::move(err));
  e.id = *id;
  // The order must match columns 1 to 5 of kSelectHistoryPage. Column 0 is the id, hence `i + 1`
  // below: i = 3 reads column 4 into `raw_text`.
  std::string* texts[] = {&e.created_at, &e.zod_name, &e.zod_dera, &e.raw_text, &e.polished_text};
  for (int i = 0; i < 5; ++i) {
    auto t = s.column_text(i + 1);
    if (!take(t, err)) return fail(std::move(err));
    *texts[i] = std::move(*t);
  }
  auto language = s.column_optional_text(6);
  if (!take(language, err)) return fail(std::move(err));
  e.language = std::move(*language);
  auto duration = s.column_optional_int64(7);
  if (!take(duration, err)) return fail(std::move(err));
  e.duration_ms = *duration;
  return e;
}

Result<std::unique_ptr<HistoryStore>> HistoryStore::open(const std::filesystem::path& db_path,
                                                         const sqlite::OpenOptions& options) {
  auto conn = db::GuardedConnection::open(db_path, db::kCreateHistory, options);
  if (!conn) return fail(std::move(conn.error()));
  return std::make_unique<HistoryStore>(std::move(*conn));
}

Status HistoryStore::insert_and_prune(const NewHistoryRow& row, std::chrono::system_clock::time_point now) {
  // Formatted before locking, to keep the hold short. The stamp follows `now`, not the moment the
  // lock was obtained, and list() orders by id, not by this text.
  const std::string created_at = local_timestamp(now);
  auto conn = conn_->lock();
  {
    auto stmt = conn->prepare(db::kInsertHistory);
    if (!stmt) return fail(std::move(stmt.error()));
    // Each bind runs only if the one before it succeeded, so `bound` ends up holding the first
    // failure. The numbers follow the column list in kInsertHistory.
    Status bound = stmt->bind(1, created_at);
    if (bound) bound = stmt->bind(2, row.zod_name);
    if (bound) bound = stmt->bind(3, row.zod_dera);
    if (bound) bound = stmt->bind(4, row.raw_text);
    if (bound) bound = stmt->bind(5, row.polished_text);
    if (bound) bound = stmt->bind(6, row.language);
    if (bound) bound = stmt->bind(7, row.duration_ms);
    if (!bound) return bound;
    if (auto r = stmt->run(); !r) return r;
  }
  // The block above has already destroyed the insert statement. The insert has also run by now, so
  // an error from here on does not mean that the row was refused.
  auto prune = conn->prepare(db::kPruneHistory);
  if (!prune) return fail(std::move(prune.error()));
  // With ids 1 to 5001, skipping the 5000 largest lands on id 1, so only that row goes and 5000
  // stay.
  if (auto r = prune->bind(1, db::kHistoryKeep); !r) return r;
  return prune->run();
}

Result<std::vector<HistoryEntry>> HistoryStore::list(std::uint32_t limit, std::uint32_t offset) {
  auto conn = conn_->lock();
  auto stmt = conn->prepare(db::kSelectHistoryPage);
  if (!stmt) return fail(std::move(stmt.error()));
  // Widening from 32 unsigned bits keeps both values non-negative, which matters because SQLite
  // takes a negative LIMIT as no limit. The reservation below is capped separately: a limit of 50
  // reserves 50 rows, one of 4294967295 only 5000.
  if (auto r = stmt->bind(1, static_cast<std::int64_t>(limit)); !r) return fail(std::move(r.error()));
  if (auto r = stmt->bind(2, static_cast<std::int64_t>(offset)); !r) return fail(std::move(r.error()));
  // Room for the whole page at once (the table never holds more than
  // kHistoryKeep rows): growing it step by step cost several large
  // allocations per call.
  return db::collect_rows(*stmt, read_history_row,
                          static_cast<std::size_t>(std::min<std::int64_t>(limit, db::kHistoryKeep)));
}

Status HistoryStore::clear() {
  auto conn = conn_->lock();
  // Deleting rows leaves SQLite's AUTOINCREMENT counter in place, which is why later ids continue
  // upwards.
  auto stmt = conn->prepare(db::kClearHistory);
  if (!stmt) return fail(std::move(stmt.error()));
  return stmt->run();
}

Status HistoryStore::visit_stats_rows(const HistoryStatsVisitor& visit) {
  return visit_rows(*conn_, db::kSelectStatsRows, false, visit);
}

Status HistoryStore::visit_time_stats_rows(const HistoryStatsVisitor& visit) {
  return visit_rows(*conn_, db::kSelectTimeStatsRows, true, visit);
}

}  // namespace quor
