#include "core/panic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

std::string read_log(const std::filesystem::path& dir) {
  std::string all;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path());
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

// An uncaught exception is logged with a backtrace, then the handler that was
// there before still ends the process the usual way (abort).
TEST(PanicDeathTest, UncaughtExceptionIsLoggedThenThePreviousHandlerRuns) {
  test::TempDir dir;
  EXPECT_DEATH(
      {
        log::init({.env_directives = {}, .log_dir = dir.path().string(), .console = false});
        install_panic_handler();
        // An exception escaping a thread ends the process through std::terminate.
        std::thread([] { throw std::runtime_error("settings exploded"); }).join();
      },
      "");
  auto text = read_log(dir.path());
  EXPECT_NE(text.find("ERROR quor_varnu::panic: PANIC: uncaught exception: settings exploded\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  0: "), std::string::npos) << "no backtrace in: " << text;
}

TEST(PanicDeathTest, FatalErrorExitsWith101AfterLogging) {
  test::TempDir dir;
  EXPECT_EXIT(
      {
        log::init({.env_directives = {}, .log_dir = dir.path().string(), .console = false});
        panic("Failed to init history store: unable to open database file");
      },
      testing::ExitedWithCode(101), "fatal error: Failed to init history store");
  EXPECT_NE(read_log(dir.path()).find("PANIC: Failed to init history store: unable to open database file"),
            std::string::npos);
}

}  // namespace
}  // namespace quor
