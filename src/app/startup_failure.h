#pragma once
// What the user reads when set-up fails and the program cannot start: a
// window (the program may have been started from a menu, with no terminal to
// print to) that says why. A database that cannot be opened is named with
// SQLite's reason, and the window says that the file was left as it is: the
// program neither repairs nor replaces it.
//
// Thread safety: pure functions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quor::app {

// The database file set-up could not open, and SQLite's reason.
struct DatabaseFailure {
  std::filesystem::path file;
  std::string reason;
};

struct StartupFailureText {
  std::string title;     // the window's title
  std::string headline;  // what happened, in one sentence
  std::string details;   // the file and the reason, and what the user can do
  std::string close;     // the window's one button
};

// The texts in `language` ("ru", else English). `setup_error` is set-up's
// whole error text, shown when the database is not the cause.
[[nodiscard]] StartupFailureText startup_failure_text(std::string_view language, std::string_view setup_error,
                                                      const std::optional<DatabaseFailure>& database);

}  // namespace quor::app
