/*
 * Checks that a private folder ends up with mode 0700 whether it is new or already there, and that
 * a refusal explains itself. Each test prepares a folder in a known state, calls
 * create_private_dir and then reads the mode from the file system or the text of the error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// The mask keeps the set-id and sticky bits as well as the permissions, so a stray one fails the
// comparison.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(PrivateDir, NewAndExistingFoldersBecome0700) {
  test::TempDir t;
  for (unsigned before : {0755u, 0777u, 0711u, 0700u, 0500u}) {
    SCOPED_TRACE(before);
    auto dir = t / fmt::format("d{:o}", before);
    fs::create_directories(dir);
    // The mode is set explicitly because the umask would trim the one given at creation. With 0500
    // the call has to add a permission, not just remove some.
    ASSERT_EQ(::chmod(dir.c_str(), before), 0);
    ASSERT_TRUE(create_private_dir(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
  }
  auto fresh = t / "a" / "b";
  ASSERT_TRUE(create_private_dir(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);
}

TEST(PrivateDir, FailuresNameTheFolder) {
  test::TempDir t;
  ASSERT_TRUE(write_file_atomic(t / "file", "x"));
  struct Case {
    const char* what;
    fs::path dir;
    const char* reason;
  };
  const Case cases[] = {
      {"a file in the way", t / "file", "Not a directory"},
      {"below a file", t / "file" / "sub", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = create_private_dir(c.dir);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().what().find(c.dir.string()), std::string::npos) << made.error().what();
    EXPECT_NE(made.error().what().find(c.reason), std::string::npos) << made.error().what();
  }
}

// Root could change the mode of any folder, so the refusal must come from comparing owners. The
// mode is read again to show that the check comes before any change.
TEST(PrivateDir, AnotherUsersFolderIsRefusedAndLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  test::TempDir t;
  auto dir = t / "theirs";
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  auto made = create_private_dir(dir);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().what(),
            "the folder " + dir.string() + " belongs to another user (uid 65534); it is left as it is");
  EXPECT_EQ(mode_of(dir), 0755u);
}

}  // namespace
}  // namespace quor
