/*
 * Uses a fake UI thread, whose queued work waits for run_all(), to check that work runs in place
 * on the main thread, is queued from another thread, and is skipped when its weak target dies
 * before the queue runs.
 */
#include "runtime/ui_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_ui_thread.h"

namespace quor::runtime {
namespace {

TEST(UiThread, RunOnUiRunsInPlaceOnlyOnTheMainThread) {
  test::FakeUiThread ui;
  int n = 0;
  run_on_ui(ui, [&] { ++n; });
  EXPECT_EQ(n, 1);
  std::thread([&] { run_on_ui(ui, [&] { ++n; }); }).join();
  EXPECT_EQ(n, 1);
  ui.run_all();
  EXPECT_EQ(n, 2);
}

TEST(UiThread, WeakPostIsDroppedWhenTheTargetIsGone) {
  test::FakeUiThread ui;
  int n = 0;
  auto target = std::make_shared<int>(10);
  post_to_ui(ui, std::weak_ptr<int>(target), [&](int& v) { n += v; });
  ui.run_all();
  EXPECT_EQ(n, 10);
  post_to_ui(ui, std::weak_ptr<int>(target), [&](int& v) { n += v; });
  target.reset();
  ui.run_all();
  EXPECT_EQ(n, 10);
}

}  // namespace
}  // namespace quor::runtime
