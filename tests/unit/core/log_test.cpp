/*
 * Tests how log lines are filtered, formatted and stored. Directives are parsed into a filter that
 * decides by target and level, and init() sets the destination for the calls that follow. The
 * logger is shared by the whole process, so the test that points it at a temporary folder has to
 * flush before reading and detach it again at the end.
 */
#include "core/log.h"
#include <fstream>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor::log {
namespace {

// A directive covers the targets that begin with its own, so "quor_varnu" also covers
// "quor_varnu_lib", and the more specific one decides. With "quor_varnu::net=debug", debug lines
// of net pass while those of storage still fall under info.
TEST(LogFilter, ProgramDirectiveAndEnvironmentRefinements) {
  struct Case {
    const char* env;
    const char* target;
    Level level;
    bool passes;
  };
  const Case cases[] = {
      {"", "quor_varnu::storage", Level::info, true},
      {"", "quor_varnu_lib", Level::warn, true},
      {"", "quor_varnu::storage", Level::debug, false},
      {"", "gtk", Level::error, false},
      {"debug", "gtk", Level::debug, true},
      // The program's directive replaces one for the same target.
      {"quor_varnu=debug", "quor_varnu::net", Level::debug, false},
      {"quor_varnu::net=debug", "quor_varnu::net", Level::debug, true},
      {"quor_varnu::net=debug", "quor_varnu::storage", Level::debug, false},
      {"quor_varnu::net=off", "quor_varnu::net", Level::error, false},
      {"not a directive,=,x=loud", "quor_varnu::x", Level::info, true},
  };
  for (const auto& c : cases) {
    Filter f;
    // The order matters: the program's directive is added last and so replaces one from the
    // environment for the same target.
    for (auto& d : parse_directives(c.env)) f.add(d);
    f.add(*parse_directive("quor_varnu=info"));
    EXPECT_EQ(f.enabled(c.target, c.level), c.passes) << c.env << " / " << c.target;
  }
}

TEST(LogFilter, MalformedDirectivesAreSkipped) {
  // Two of the five parts survive. "info" has no target and applies to everything, and "x=trace"
  // is complete; the part with two signs, the empty one and the one with no target before the sign
  // are dropped.
  auto ds = parse_directives("info, a=b=c ,x=trace,,=warn");
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0].target, "");
  EXPECT_EQ(ds[1].target, "x");
  EXPECT_EQ(ds[1].level, Level::trace);
}

// Neither folder exists beforehand, so init() has to create both levels.
TEST(Log, DailyFileIsWrittenUnderLogsFolder) {
  test::TempDir dir;
  auto logs = dir / "nested" / "logs";
  init({.env_directives = {}, .log_dir = logs.string(), .console = false});
  info("quor_varnu::test", "hello {}", 42);
  debug("quor_varnu::test", "hidden");
  // Lines may still be waiting to be written, so the file is read after a flush.
  flush();
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(logs)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("quor.log.20"));
  EXPECT_EQ(files[0].filename().string().size(), std::string("quor.log.YYYY-MM-DD").size());
  std::ifstream in(files[0]);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("INFO quor_varnu::test: hello 42"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  // Takes the logger off the file before the temporary folder goes away, so later tests do not log
  // into it.
  init({.env_directives = {}, .log_dir = std::nullopt, .console = false});
}

TEST(Log, CaptureSeesLines) {
  test::LogCapture cap;
  warn("quor_varnu::test", "Failed to enable hotkey '{}' (may be occupied): {}", "Ctrl+X", "busy");
  EXPECT_TRUE(cap.contains("WARN quor_varnu::test: Failed to enable hotkey 'Ctrl+X' (may be occupied): busy"));
}

// Month and day are padded to two digits, which makes the names sort by date.
TEST(Log, DailyFileName) {
  EXPECT_EQ(daily_file_name(2026, 3, 7), "quor.log.2026-03-07");
}

}  // namespace
}  // namespace quor::log
