// The idle capsule's mark on the real program: the program draws the logo
// mark and its rings over the slot the page keeps empty, moving, or still
// with the desktop's reduce-motion setting (gtk-enable-animations=false,
// which the page follows). Read from the X server along the slot's middle
// row, as ImageMagick's import sees the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "desktop_harness.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

using IdleMarkDesktop = test::ProgramTest;

TEST_F(IdleMarkDesktop, TheMarkMovesOrStandsStillWithReducedMotion) {
  for (const bool animations : {true, false}) {
    SCOPED_TRACE(animations ? "animations on" : "reduce motion");
    const auto gtk_dir = home() / ".config" / "gtk-3.0";
    std::filesystem::create_directories(gtk_dir);
    std::ofstream(gtk_dir / "settings.ini")
        << "[Settings]\ngtk-enable-animations=" << (animations ? "true" : "false") << "\n";
    ASSERT_NO_FATAL_FAILURE(start_program(capsule_settings(60), true));
    const std::string id = capsule_window();
    ASSERT_FALSE(id.empty()) << "no capsule window";
    const test::WindowGeometry idle{930, 940, 60, 60, true};
    ASSERT_EQ(wait_for_geometry(id, idle), idle);

    // The pill starts at (12, 12); the 32 px slot 2 px inside it, so its
    // middle row is y 30, from x 14. The mark's five strokes cross it in
    // the accent colour, far brighter than the near-black pill.
    auto row = [&] { return test::window_row_brightness(id, 14, 30, 32); };
    auto has_mark = [](const std::vector<int>& r) {
      if (r.size() != 32) return false;
      const auto [low, high] = std::minmax_element(r.begin(), r.end());
      return *high >= *low + 80;
    };
    std::vector<int> first;
    ASSERT_TRUE(test::pump_until(
        [&] {
          first = row();
          return has_mark(first);
        },
        10s))
        << "no mark in its slot; brightness along its middle row: " << ::testing::PrintToString(first);
    // The page's first view and the pill's opacity settle.
    test::pump_gtk(1s);
    first = row();

    if (animations) {
      // The rings and the breath change the row from one moment to the next.
      std::vector<int> later;
      EXPECT_TRUE(test::pump_until(
          [&] {
            later = row();
            return has_mark(later) && later != first;
          },
          5s))
          << "the mark stands still: " << ::testing::PrintToString(first);
    } else {
      for (int i = 0; i < 3; ++i) {
        test::pump_gtk(400ms);
        EXPECT_EQ(row(), first) << "the mark moves with reduced motion";
      }
    }
    program_->stop();
    program_.reset();
  }
}

}  // namespace
}  // namespace quor
