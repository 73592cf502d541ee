#pragma once
// A thin RAII layer over the SQLite C API: a connection, prepared statements
// with numbered parameters, row stepping and typed column reads. Values are
// always bound as parameters; SQL text is only ever a constant of the caller.
//
// Error texts are SQLite's own messages (sqlite3_errmsg), so "database is
// locked" or "UNIQUE constraint failed: snippets.trigger" reach the caller
// unchanged; failures of this layer's own checks (a wrong column type, bad
// UTF-8) have texts of their own.
//
// Thread safety: a Connection is opened without SQLite's connection mutex, so
// a Connection and every Statement prepared on it must be used by one thread
// at a time; the owner serialises (the stores keep theirs behind a mutex).
// Different connections may be used from different threads at once.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quor::sqlite {

namespace detail {
struct CloseConnection {
  void operator()(sqlite3* db) const noexcept;
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const noexcept;
};
}  // namespace detail

class Statement;

struct OpenOptions {
  // How long a statement waits for a lock held by another connection before
  // it fails with "database is locked".
  std::chrono::milliseconds busy_timeout{5000};

  enum class Access {
    kReadWrite,  // read-write, the file created when missing
    // Read-write, never created: a missing file fails. Opening writes
    // nothing; SQLite rolls back a hot journal left beside the file when it
    // first reads it, as any connection of its would.
    kExisting,
  };
  Access access = Access::kReadWrite;

  // Whether closing the last connection to a file in WAL mode copies its
  // -wal file into it and removes the log and the -shm file (SQLite's
  // checkpoint on close). Without it the close leaves the three as they are.
  bool checkpoint_on_close = true;
};

class Connection {
 public:
  // Opens `path` as `options.access` says, with URI file names allowed and
  // without SQLite's connection mutex, and sets the busy timeout. A missing
  // file fails unless it is opened read-write.
  [[nodiscard]] static Result<Connection> open(const std::filesystem::path& path, const OpenOptions& options = {});

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs every statement of `sql` to completion, ignoring any rows.
  [[nodiscard]] Status execute(std::string_view sql);

  // Runs `sql` as execute() does, and again while it fails on a lock another
  // connection holds, until the busy timeout is spent: for a statement that
  // SQLite lets fail at once on such a lock instead of waiting, one that
  // needs the write lock while it holds the shared one (switching a
  // rollback-journal file to WAL does). `sql` must change nothing when it
  // fails, so that running it again is safe.
  [[nodiscard]] Status execute_waiting(std::string_view sql);

  // Prepares exactly one statement. The statement must not outlive this
  // connection.
  [[nodiscard]] Result<Statement> prepare(std::string_view sql);

  [[nodiscard]] std::int64_t last_insert_rowid() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, detail::CloseConnection> db_;
  std::chrono::milliseconds busy_timeout_{0};
};

class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1 (?1, ?2, ...).
  [[nodiscard]] Status bind(int index, std::string_view text);
  [[nodiscard]] Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  [[nodiscard]] Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  [[nodiscard]] Status bind(int index, std::int64_t value);
  [[nodiscard]] Status bind(int index, std::nullopt_t);
  [[nodiscard]] Status bind(int index, const std::optional<std::string>& text);
  [[nodiscard]] Status bind(int index, const std::optional<std::int64_t>& value);

  // Steps once: true when a row is available, false when the statement is
  // done. After an error the statement is finished: further steps report done.
  [[nodiscard]] Result<bool> step();

  // Steps to completion, ignoring any rows (for writes).
  [[nodiscard]] Status run();

  // Column reads of the current row; columns are numbered from 0 in the
  // order of the select list. A text column must hold valid UTF-8 text (NULL,
  // a number or a blob there is an error); the optional forms give nullopt
  // for NULL. Integer columns must hold integers.
  [[nodiscard]] Result<std::string> column_text(int index) const;
  // The same checks as column_text without a copy: the view points into
  // SQLite's buffer for the current row and is valid until the next step(),
  // reset or destruction of the statement.
  [[nodiscard]] Result<std::string_view> column_text_view(int index) const;
  [[nodiscard]] Result<std::optional<std::string>> column_optional_text(int index) const;
  [[nodiscard]] Result<std::int64_t> column_int64(int index) const;
  [[nodiscard]] Result<std::optional<std::int64_t>> column_optional_int64(int index) const;

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  [[nodiscard]] Status check_bind(int rc) const;
  [[nodiscard]] Status check_column(int index, int expected_type) const;

  std::unique_ptr<sqlite3_stmt, detail::FinalizeStatement> stmt_;
  bool finished_ = false;
};

}  // namespace quor::sqlite
