/*
 * Calls set_webkit_environment() with the two variables set or unset by the user and checks both
 * the resulting environment and the returned list. The list names just the variables the call set
 * itself, so a user's own "1" is not in it although the value is the same.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/gtk/gtk_shell.h"
#include "support/scoped_env.h"

namespace quor::platform::gtk {
namespace {

constexpr const char* kMonitor = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR";
constexpr const char* kDmaBuf = "WEBKIT_DISABLE_DMABUF_RENDERER";

TEST(WebKitEnvironment, SetsItsChoicesUnlessTheUserChose) {
  struct Case {
    std::optional<std::string> monitor, dmabuf;  // the user's values
    std::string monitor_value, dmabuf_value;
    std::vector<std::string> set;  // ours: not for the programs we start
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "1", "1", {kMonitor, kDmaBuf}},
      // The user's choice stands and is passed on.
      {"0", std::nullopt, "0", "1", {kDmaBuf}},
      {std::nullopt, "0", "1", "0", {kMonitor}},
      {"1", "1", "1", "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.monitor.value_or("(not set)") + " / " + c.dmabuf.value_or("(not set)"));
    test::ScopedEnv monitor(kMonitor);
    test::ScopedEnv dmabuf(kDmaBuf);
    // Both variables are put into a known state for each row, so nothing from the shell or the
    // previous row reaches the call.
    c.monitor ? monitor.set(*c.monitor) : monitor.unset();
    c.dmabuf ? dmabuf.set(*c.dmabuf) : dmabuf.unset();
    EXPECT_EQ(set_webkit_environment(), c.set);
    // A null pointer must not reach the std::string comparison below.
    ASSERT_NE(std::getenv(kMonitor), nullptr);
    ASSERT_NE(std::getenv(kDmaBuf), nullptr);
    EXPECT_EQ(std::getenv(kMonitor), c.monitor_value);
    EXPECT_EQ(std::getenv(kDmaBuf), c.dmabuf_value);
  }
}

}  // namespace
}  // namespace quor::platform::gtk
