/*
 * Checks the text shown when start-up fails, which takes two forms: a database failure gives the
 * file and the reason, and any other failure gives the general error. Title, headline and button
 * are compared whole, but the details only by fragments, so the wording around those can change.
 */
#include "app/startup_failure.h"

#include <gtest/gtest.h>

namespace quor::app {
namespace {

TEST(StartupFailureText, NamesTheDatabaseAndItsReasonOrGivesSetUpsText) {
  const DatabaseFailure db{"/home/u/.local/share/red.ororodav.odurode/quor_varnu.db", "file is not a database"};
  struct Case {
    const char* language;
    std::optional<DatabaseFailure> database;
    // Each string must occur somewhere in the details. A "\n" at its end also requires the line to
    // end there.
    std::vector<std::string> in_details;
    const char* headline;
    const char* close;
  };
  const Case cases[] = {
      {"en",
       db,
       {"File: " + db.file.string() + "\n", "Reason: file is not a database\n", "left the file as it is"},
       "Quor Dive cannot open its database",
       "Close"},
      {"ru",
       db,
       {"Файл: " + db.file.string() + "\n", "Причина: file is not a database\n", "оставил файл как есть"},
       "Quor Dive не может открыть свою базу данных",
       "Закрыть"},
      // Any language but Russian is shown in English.
      {"de", db, {"Reason: file is not a database"}, "Quor Dive cannot open its database", "Close"},
      {"en", std::nullopt, {"cannot create /data: Permission denied"}, "Quor Dive cannot start", "Close"},
      {"ru", std::nullopt, {"cannot create /data: Permission denied"}, "Quor Dive не может запуститься", "Закрыть"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.database ? " database" : " other"));
    // The general error is passed in every case, so the database headlines show that a database
    // failure takes precedence over it.
    const auto text = startup_failure_text(c.language, "cannot create /data: Permission denied", c.database);
    EXPECT_EQ(text.title, "Quor Dive");
    EXPECT_EQ(text.headline, c.headline);
    EXPECT_EQ(text.close, c.close);
    for (const auto& part : c.in_details) EXPECT_NE(text.details.find(part), std::string::npos) << text.details;
  }
}

TEST(StartupFailureText, BytesThatAreNotUtf8AreShownReplaced) {
  // The byte 0xFF never occurs in UTF-8. It must become U+FFFD, written below as EF BF BD, with
  // the rest of the path intact.
  const auto text = startup_failure_text("en", "", DatabaseFailure{"/home/\xff/quor_varnu.db", "disk I/O error"});
  EXPECT_NE(text.details.find("/home/\xef\xbf\xbd/quor_varnu.db"), std::string::npos) << text.details;
}

}  // namespace
}  // namespace quor::app
