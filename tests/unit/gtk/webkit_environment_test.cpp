#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/gtk/gtk_shell.h"
#include "support/scoped_env.h"

namespace quor::platform::gtk {
namespace {

constexpr const char* kVariable = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR";

TEST(WebKitEnvironment, TurnsTheMonitorOffUnlessTheUserChose) {
  struct Case {
    std::optional<std::string> users;
    std::string value;
    std::vector<std::string> set;
  };
  const Case cases[] = {
      {std::nullopt, "1", {kVariable}},  // ours: not for the programs we start
      {"0", "0", {}},                    // the user's choice stands and is passed on
      {"1", "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.users.value_or("(not set)"));
    test::ScopedEnv variable(kVariable);
    if (c.users) {
      variable.set(*c.users);
    } else {
      variable.unset();
    }
    EXPECT_EQ(set_webkit_environment(), c.set);
    ASSERT_NE(std::getenv(kVariable), nullptr);
    EXPECT_EQ(std::getenv(kVariable), c.value);
  }
}

}  // namespace
}  // namespace quor::platform::gtk
