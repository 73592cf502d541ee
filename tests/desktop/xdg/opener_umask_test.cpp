// A program started to open a link gets the user's own file-mode mask and
// environment, not the private mask and the variables Quor Dive keeps for
// itself. The default handler of https links is a probe that writes its
// umask and the variable it was given to a file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "core/paths.h"
#include "platform/linux/xdg/opener.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quor::platform::xdg {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kVariable = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR";

// The probe's desktop entry and the user's choice of it for https links,
// made once: GIO reads the folders only the first time it looks in them.
const fs::path& probe_output() {
  static test::TempDir tmp;
  static const fs::path out = [] {
    const fs::path out = tmp / "probe.txt";
    fs::create_directories(tmp / "data/applications");
    fs::create_directories(tmp / "config");
    EXPECT_TRUE(write_file_atomic(tmp / "data/applications/quor-umask-probe.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Probe\nExec=sh -c 'echo $(umask) "
                                  "${" +
                                      std::string(kVariable) + "-unset} > " + out.string() +
                                      "' %u\nMimeType=x-scheme-handler/https;\n",
                                  0644));
    EXPECT_TRUE(write_file_atomic(tmp / "config/mimeapps.list",
                                  "[Default Applications]\nx-scheme-handler/https=quor-umask-probe.desktop\n", 0644));
    setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (tmp / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    return out;
  }();
  return out;
}

// Opens a link with this process's mask narrowed to 077, as Quor Dive runs;
// the probe's line, or nullopt when it never ran.
std::optional<std::string> open_with_probe(const LaunchEnvironment& launch) {
  const fs::path& out = probe_output();
  fs::remove(out);
  const mode_t before = ::umask(077);
  XdgOpener opener(launch);
  auto opened = opener.open_url("https://example.invalid/page");
  ::umask(before);
  EXPECT_TRUE(opened) << opened.error().what();
  if (!opened) return std::nullopt;
  for (int i = 0; i < 500; ++i) {
    if (auto r = read_file(out); r && !r->empty() && r->back() == '\n') return *r;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

TEST(OpenerUmask, TheStartedHandlerGetsTheUsersMask) {
  auto line = open_with_probe({.umask = 022, .unset = {}});
  ASSERT_TRUE(line) << "the handler never ran";
  EXPECT_EQ(line->substr(0, 5), "0022 ");
}

TEST(OpenerEnvironment, VariablesSetForThisProcessOnlyAreNotPassedOn) {
  struct Case {
    const char* name;
    LaunchEnvironment launch;
    std::string line;
  };
  const Case cases[] = {
      {"set by the program", {.umask = 022, .unset = {kVariable}}, "0022 unset\n"},
      {"set by the user before start", {.umask = 022, .unset = {}}, "0022 1\n"},
      // No mask of its own: GIO starts the handler, with the same environment.
      {"set by the program, mask inherited", {.umask = std::nullopt, .unset = {kVariable}}, "0077 unset\n"},
  };
  test::ScopedEnv variable(kVariable, "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = open_with_probe(c.launch);
    ASSERT_TRUE(line) << "the handler never ran";
    EXPECT_EQ(*line, c.line);
  }
  EXPECT_STREQ(std::getenv(kVariable), "1");  // this process keeps it
}

}  // namespace
}  // namespace quor::platform::xdg
