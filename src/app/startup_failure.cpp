/*
 * Picks one of two messages for a failed start, by whether a database failure is given, and fills
 * in the window's texts in Russian or English.
 */
#include "app/startup_failure.h"

#include <fmt/format.h>

#include "app/shell.h"
#include "core/unicode.h"

namespace quor::app {

StartupFailureText startup_failure_text(std::string_view language, std::string_view setup_error,
                                        const std::optional<DatabaseFailure>& database) {
  // Only the exact string "ru" selects Russian; "RU" or "ru-RU" gets English.
  const bool ru = language == "ru";
  StartupFailureText text;
  text.title = std::string(kProductName);
  text.close = ru ? "Закрыть" : "Close";
  // Once a database failure is given, `setup_error` is ignored and the failure's own reason is
  // shown.
  if (!database) {
    text.headline = ru ? "Quor Dive не может запуститься" : "Quor Dive cannot start";
    text.details = unicode::to_valid_utf8(setup_error);
    return text;
  }
  // A Linux file name can hold bytes that are not UTF-8, so the path is converted before it goes
  // into the text.
  const std::string file = unicode::to_valid_utf8(database->file.string());
  const std::string reason = unicode::to_valid_utf8(database->reason);
  text.headline = ru ? "Quor Dive не может открыть свою базу данных" : "Quor Dive cannot open its database";
  text.details =
      ru ? fmt::format(
               "Файл: {}\nПричина: {}\n\nQuor Dive оставил файл как есть. Чтобы начать с пустой историей, "
               "словарём и сниппетами, переместите файл в другое место и запустите Quor Dive снова.",
               file, reason)
         : fmt::format(
               "File: {}\nReason: {}\n\nQuor Dive has left the file as it is. To start with an empty history, "
               "dictionary and snippets, move the file elsewhere and start Quor Dive again.",
               file, reason);
  return text;
}

}  // namespace quor::app
