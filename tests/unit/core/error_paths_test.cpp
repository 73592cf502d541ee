/*
 * Exercises error values and the file helpers that report through them. The error tests build
 * chains of context and check that text and kind survive wrapping. The path tests drive the
 * helpers against changed environment variables and temporary folders, and one runs two writers
 * against a reader to show that a file is replaced as a whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "core/error.h"
#include "core/paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

// what() gives the outermost text alone, while chain() joins all of them from the outermost to the
// first cause, separated by ": ".
TEST(Error, ContextChain) {
  Error e = Error("disk full").context("cannot write settings").context("Failed to save");
  EXPECT_EQ(e.what(), "Failed to save");
  EXPECT_EQ(e.chain(), "Failed to save: cannot write settings: disk full");
  Result<int> r = fail("boom");
  auto wrapped = with_context(r, "outer");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().chain(), "outer: boom");
}

TEST(Error, KindSurvivesEveryWayOfAddingContext) {
  const Error cause(ErrorKind::Auth, "LLM_ERR[auth] 401 Unauthorized: bad key");
  // The const object cannot be moved from, so this takes the copying path, while the temporary on
  // the next line takes the moving one. Each must carry the kind along.
  EXPECT_EQ(cause.context("polishing").kind(), ErrorKind::Auth);              // copy
  EXPECT_EQ(Error(cause).context("a").context("b").kind(), ErrorKind::Auth);  // moved
  Result<int> r = fail(ErrorKind::RateLimited, "slow down");
  EXPECT_EQ(with_context(r, "outer").error().kind(), ErrorKind::RateLimited);
  EXPECT_EQ(Error("plain").kind(), ErrorKind::Other);
  // Same texts, different kinds: not the same error.
  EXPECT_NE(Error(ErrorKind::Timeout, "x"), Error("x"));
}

TEST(Paths, AppDataDirFollowsXdg) {
  // The other tests of this process see HOME and XDG_DATA_HOME unchanged.
  test::ScopedEnv data_home("XDG_DATA_HOME", "/x/data");
  test::ScopedEnv home("HOME");
  EXPECT_EQ(app_data_dir()->string(), "/x/data/red.ororodav.odurode");
  // A relative XDG_DATA_HOME is ignored, as the XDG rules demand, and the folder falls back to
  // .local/share under HOME.
  data_home.set("relative");
  home.set("/home/u");
  EXPECT_EQ(app_data_dir()->string(), "/home/u/.local/share/red.ororodav.odurode");
  data_home.unset();
  home.unset();
  // With neither variable set there is no base folder to use, and the result is an error rather
  // than a relative path.
  EXPECT_FALSE(app_data_dir());
}

TEST(Paths, PrivateDirHasMode0700) {
  test::TempDir t;
  auto dir = t / "a" / "b";
  ASSERT_TRUE(create_private_dir(dir));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The file exists before the threads start, so a failed read cannot be excused by a file that is
// not there yet.
TEST(Paths, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  test::TempDir t;
  auto f = t / "settings.json";
  ASSERT_TRUE(write_file_atomic(f, "old"));
  // Concurrent writers: every reader sees one complete version.
  std::thread w1([&] {
    for (int i = 0; i < 200; ++i) (void)write_file_atomic(f, std::string(4096, 'a'));
  });
  // The two writers differ in both length and letter, so a truncated or mixed file matches none of
  // the allowed contents.
  std::thread w2([&] {
    for (int i = 0; i < 200; ++i) (void)write_file_atomic(f, std::string(8192, 'b'));
  });
  for (int i = 0; i < 200; ++i) {
    auto s = read_file(f);
    ASSERT_TRUE(s);
    EXPECT_TRUE(*s == "old" || *s == std::string(4096, 'a') || *s == std::string(8192, 'b'));
  }
  // Both writers must be finished before the folder is listed, since a write still under way could
  // own a temporary file.
  w1.join();
  w2.join();
  int count = 0;
  for (auto& e : std::filesystem::directory_iterator(t.path())) (void)e, ++count;
  EXPECT_EQ(count, 1);
  // A missing parent folder is an error; the write does not create it.
  EXPECT_FALSE(write_file_atomic(t / "missing" / "x.json", "x"));
  EXPECT_FALSE(read_file(t / "nope"));
}

}  // namespace
}  // namespace quor
