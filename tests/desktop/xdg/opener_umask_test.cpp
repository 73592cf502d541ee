// A program started to open a link gets the user's own file-mode mask, not
// the private one Quor Dive keeps for itself. The default handler of https
// links is a probe that writes its umask to a file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "core/paths.h"
#include "platform/linux/xdg/opener.h"
#include "support/temp_dir.h"

namespace quor::platform::xdg {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(OpenerUmask, TheStartedHandlerGetsTheUsersMask) {
  test::TempDir tmp;
  const fs::path out = tmp / "umask.txt";
  fs::create_directories(tmp / "data/applications");
  fs::create_directories(tmp / "config");
  ASSERT_TRUE(write_file_atomic(tmp / "data/applications/quor-umask-probe.desktop",
                                "[Desktop Entry]\nType=Application\nName=Probe\nExec=sh -c 'umask > " + out.string() +
                                    "' %u\nMimeType=x-scheme-handler/https;\n",
                                0644));
  ASSERT_TRUE(write_file_atomic(tmp / "config/mimeapps.list",
                                "[Default Applications]\nx-scheme-handler/https=quor-umask-probe.desktop\n", 0644));
  // Before GIO first reads them in this process.
  setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (tmp / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  const mode_t before = ::umask(077);
  XdgOpener opener(022);
  auto opened = opener.open_url("https://example.invalid/page");
  ::umask(before);
  ASSERT_TRUE(opened) << opened.error().what();
  std::optional<std::string> text;
  for (int i = 0; i < 500 && !text; ++i) {
    if (auto r = read_file(out); r && !r->empty())
      text = *r;
    else
      std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(text) << "the handler never ran";
  EXPECT_EQ(*text, "0022\n");
}

}  // namespace
}  // namespace quor::platform::xdg
