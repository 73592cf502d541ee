#include "storage/sqlite.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <cstring>
#include <string_view>
#include <thread>

#include "core/unicode.h"

namespace quor::sqlite {

namespace detail {
void CloseConnection::operator()(sqlite3* db) const noexcept {
  // Statements are finalised by their owners first; close_v2 defers the
  // close should one still be alive rather than leak the handle.
  sqlite3_close_v2(db);
}
void FinalizeStatement::operator()(sqlite3_stmt* stmt) const noexcept {
  sqlite3_finalize(stmt);
}
}  // namespace detail

namespace {

std::string message_of(sqlite3* db) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? std::string(msg) : std::string("unknown database error");
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
  }
  return "Unknown";
}

bool only_space_left(const char* tail, const char* end) {
  for (const char* p = tail; p < end; ++p) {
    if (!std::strchr(" \t\r\n\f\v", *p) || *p == '\0') return false;
  }
  return true;
}

}  // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, const OpenOptions& options) {
  const std::string& name = path.native();
  if (name.find('\0') != std::string::npos) return fail("Database path contains a NUL byte");

  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  switch (options.access) {
    case OpenOptions::Access::kReadWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenOptions::Access::kExisting: flags |= SQLITE_OPEN_READWRITE; break;
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  // SQLite hands out a handle even when opening fails (except when out of
  // memory); it carries the error message and must be closed.
  Connection conn(raw);
  if (rc != SQLITE_OK) {
    return fail(raw ? message_of(raw) : std::string(sqlite3_errstr(rc)));
  }
  sqlite3_extended_result_codes(raw, 1);
  auto ms = options.busy_timeout.count();
  if (sqlite3_busy_timeout(raw, ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms)) != SQLITE_OK) {
    return fail(message_of(raw));
  }
  conn.busy_timeout_ = options.busy_timeout;
  if (!options.checkpoint_on_close &&
      sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK) {
    return fail(message_of(raw));
  }
  return conn;
}

Status Connection::execute(std::string_view sql) {
  if (sql.size() > static_cast<size_t>(INT32_MAX)) return fail("statement too long");
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  while (p < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), p, static_cast<int>(end - p), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK) return fail(message_of(db_.get()));
    if (!raw) break;  // only white space or comments were left
    if (auto r = stmt.run(); !r) return r;
    p = tail;
  }
  return {};
}

Status Connection::execute_waiting(std::string_view sql) {
  const auto deadline = std::chrono::steady_clock::now() + busy_timeout_;
  for (;;) {
    auto done = execute(sql);
    // The failed statement is finalised by now; its code stays the
    // connection's last one.
    if (done || (sqlite3_extended_errcode(db_.get()) & 0xff) != SQLITE_BUSY ||
        std::chrono::steady_clock::now() >= deadline) {
      return done;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (sql.size() > static_cast<size_t>(INT32_MAX)) return fail("statement too long");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return fail(message_of(db_.get()));
  if (!raw) return fail("empty statement");
  if (tail && !only_space_left(tail, sql.data() + sql.size())) return fail("Multiple statements provided");
  return stmt;
}

std::int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_.get());
}

Status Statement::check_bind(int rc) const {
  if (rc == SQLITE_OK) return {};
  return fail(message_of(sqlite3_db_handle(stmt_.get())));
}

Status Statement::bind(int index, std::string_view text) {
  // An empty view may have a null data pointer, which SQLite would bind as
  // NULL; empty text must stay empty text.
  const char* data = text.data() ? text.data() : "";
  return check_bind(sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_.get(), index, value));
}

Status Statement::bind(int index, std::nullopt_t) {
  return check_bind(sqlite3_bind_null(stmt_.get(), index));
}

Status Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return bind(index, std::nullopt);
  return bind(index, std::string_view(*text));
}

Status Statement::bind(int index, const std::optional<std::int64_t>& value) {
  if (!value) return bind(index, std::nullopt);
  return bind(index, *value);
}

Result<bool> Statement::step() {
  if (finished_) return false;
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  finished_ = true;
  if (rc == SQLITE_DONE) return false;
  return fail(message_of(sqlite3_db_handle(stmt_.get())));
}

Status Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) return fail(std::move(r.error()));
    if (!*r) return {};
  }
}

Status Statement::check_column(int index, int expected_type) const {
  if (index < 0 || index >= sqlite3_column_count(stmt_.get())) {
    return fail(fmt::format("Invalid column index: {}", index));
  }
  int type = sqlite3_column_type(stmt_.get(), index);
  if (type == expected_type) return {};
  const char* name = sqlite3_column_name(stmt_.get(), index);
  return fail(fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type), index, name ? name : ""));
}

Result<std::string_view> Statement::column_text_view(int index) const {
  // One column read instead of three (type, text, bytes each take SQLite's
  // per-call path). The value is the statement's own, used only by the thread
  // that holds the connection, until the next step. A column out of range
  // reads as NULL, so a text type alone proves the index; check_column only
  // words the error.
  sqlite3_value* value = sqlite3_column_value(stmt_.get(), index);
  if (sqlite3_value_type(value) != SQLITE_TEXT) {
    if (auto ok = check_column(index, SQLITE_TEXT); !ok) return fail(std::move(ok.error()));
  }
  const unsigned char* text = sqlite3_value_text(value);
  const int n = sqlite3_value_bytes(value);
  if (!text) return std::string_view();
  const std::string_view view(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
  // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  if (!unicode::is_valid_utf8(view)) return fail(fmt::format("Invalid UTF-8 text at index: {}", index));
  return view;
}

Result<std::string> Statement::column_text(int index) const {
  auto view = column_text_view(index);
  if (!view) return fail(std::move(view.error()));
  return std::string(*view);
}

Result<std::optional<std::string>> Statement::column_optional_text(int index) const {
  if (index >= 0 && index < sqlite3_column_count(stmt_.get()) &&
      sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL) {
    return std::optional<std::string>();
  }
  auto text = column_text(index);
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Result<std::int64_t> Statement::column_int64(int index) const {
  if (auto ok = check_column(index, SQLITE_INTEGER); !ok) return fail(std::move(ok.error()));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_.get(), index));
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int index) const {
  // One column read settles the usual cases (an integer, or NULL in a
  // column that exists; see column_text_view); anything else goes the long
  // way for its error.
  sqlite3_value* cell = sqlite3_column_value(stmt_.get(), index);
  const int type = sqlite3_value_type(cell);
  if (type == SQLITE_INTEGER) return std::optional<std::int64_t>(sqlite3_value_int64(cell));
  if (type == SQLITE_NULL && index >= 0 && index < sqlite3_column_count(stmt_.get())) {
    return std::optional<std::int64_t>();
  }
  auto value = column_int64(index);
  if (!value) return fail(std::move(value.error()));
  return std::optional<std::int64_t>(*value);
}

}  // namespace quor::sqlite
