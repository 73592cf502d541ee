/*
 * Checks how copies of the program that share one folder settle which of them runs. The winner
 * gets a guard and keeps a callback; a later acquire reaches it through instance.sock, waits for
 * that callback and returns without a guard. If the winner cannot be reached or stays silent, the
 * later copy still stands down and carries the reason in not_answering.
 */
#include "platform/linux/xdg/single_instance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "support/temp_dir.h"

namespace quor::platform::xdg {
namespace {

TEST(SingleInstance, SecondLaunchAsksTheFirstAndStandsDown) {
  test::TempDir tmp;
  const auto dir = tmp / "run" / "app";
  std::atomic<int> shown{0};
  auto first = SingleInstance::acquire(dir, [&] { ++shown; });
  ASSERT_TRUE(first) << first.error().chain();
  ASSERT_TRUE(first->guard);
  EXPECT_FALSE(first->other_running);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: the owner alone may enter the
  // folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  for (int i = 1; i <= 3; ++i) {
    auto second = SingleInstance::acquire(dir, [] { FAIL() << "the second copy must not listen"; });
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_TRUE(second->other_running);
    EXPECT_FALSE(second->guard);
    EXPECT_EQ(shown.load(), i);  // answered only after the first showed itself
  }

  // Only the guard is dropped while first stays in scope, so the guard alone must hold the claim.
  first->guard.reset();
  auto third = SingleInstance::acquire(dir, [] {});
  ASSERT_TRUE(third) << third.error().chain();
  EXPECT_TRUE(third->guard);  // the lock was released with the guard
}

TEST(SingleInstance, AStaleSocketFileIsReplaced) {
  test::TempDir tmp;
  std::filesystem::create_directories(tmp.path());
  // An ordinary file sits at the socket's path, where a bind would fail unless it is removed
  // first.
  std::ofstream(tmp / "instance.sock") << "left over";
  int shown = 0;
  auto first = SingleInstance::acquire(tmp.path(), [&] { ++shown; });
  ASSERT_TRUE(first) << first.error().chain();
  auto second = SingleInstance::acquire(tmp.path(), [] {});
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->other_running);
  EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, ARunningCopyThatDoesNotAnswerStillHoldsTheInstance) {
  struct Case {
    const char* what;
    bool remove_socket;  // else the copy is frozen: it takes the request and never answers
    const char* reason;
  };
  const Case cases[] = {
      {"socket gone", true, "connect"},
      {"frozen", false, "did not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    std::mutex frozen;
    // Locked before acquire, so the callback blocks as soon as a request arrives. It must run on
    // another thread, or the second acquire could never return.
    std::unique_lock hold(frozen);
    auto first = SingleInstance::acquire(tmp.path(), [&] { std::lock_guard wait(frozen); });
    ASSERT_TRUE(first);
    if (c.remove_socket) std::filesystem::remove(tmp / "instance.sock");
    auto second = SingleInstance::acquire(tmp.path(), [] {});
    // Unlock before the assertions, which may return early: first is destroyed before hold, so a
    // blocked callback would otherwise still be waiting during teardown.
    hold.unlock();
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_TRUE(second->other_running);
    EXPECT_FALSE(second->guard);
    ASSERT_TRUE(second->not_answering);
    EXPECT_NE(second->not_answering->chain().find(c.reason), std::string::npos) << second->not_answering->chain();
  }
}

}  // namespace
}  // namespace quor::platform::xdg
