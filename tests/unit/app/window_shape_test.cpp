/*
 * Checks how a rounded box, possibly with fractional edges, becomes runs of whole pixels. Small
 * boxes are drawn as text and compared pixel by pixel; larger ones are checked by their runs and
 * total area.
 */
#include "app/window_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::app {
namespace {

// Draws the runs as rows of '#' over '.', `width` × `height` pixels.
std::vector<std::string> picture(const std::vector<PixelRect>& runs, int width, int height) {
  // The canvas must hold all the runs, since the loops below do not clip them.
  std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
  for (const auto& r : runs)
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
  return rows;
}

TEST(WindowShape, RoundedBoxesAsPixels) {
  struct Case {
    const char* name;
    RoundedBox box;
    int width, height;
    std::vector<std::string> want;
  };
  // A pixel counts when its centre is inside. The half-pixel box spans x 0.6 to 2.6 and y 0.4 to
  // 1.4, so the centres 1.5 and 2.5 are in across, and only 0.5 is in down.
  const Case cases[] = {
      {"a square box", {1, 1, 3, 2, 0}, 5, 4, {".....", ".###.", ".###.", "....."}},
      {"a pill: round ends",
       {1, 1, 8, 4, 2},
       10,
       6,
       {"..........", "..######..", ".########.", ".########.", "..######..", ".........."}},
      {"a circle", {0, 0, 6, 6, 3}, 6, 6, {".####.", "######", "######", "######", "######", ".####."}},
      {"a radius above half the side is half the side",
       {0, 0, 6, 6, 10},
       6,
       6,
       {".####.", "######", "######", "######", "######", ".####."}},
      {"half pixels: only pixels whose centres are inside", {0.6, 0.4, 2.0, 1.0, 0}, 4, 2, {".##.", "...."}},
      {"an empty box", {1, 1, 0, 3, 0}, 3, 3, {"...", "...", "..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture(rounded_box_pixels(c.box), c.width, c.height), c.want);
  }
}

TEST(WindowShape, RowsOfOneRunAreMerged) {
  // The capsule's idle pill: 36 px round, 12 px into its 60 px window.
  const auto runs = rounded_box_pixels({12, 12, 36, 36, 18});
  // The top row's centres lie 17.5 above the circle's centre, where the half-width is √(18² −
  // 17.5²), about 4.2. That takes four centres on each side: 8 pixels, starting 18 − 4 = 14 in.
  EXPECT_EQ(runs.front(), (PixelRect{12 + 14, 12, 8, 1}));  // the top's flat run
  // One run for each row would give 36, so fewer means that equal neighbouring rows were joined.
  EXPECT_LT(runs.size(), 36u);
  int pixels = 0;
  for (const auto& r : runs) pixels += r.width * r.height;
  // Close to the circle's area (pi × 18²).
  EXPECT_NEAR(pixels, 1018, 20);
  // A long pill's middle is one run.
  const auto wide = rounded_box_pixels({12, 12, 200, 36, 18});
  bool middle = false;
  // Top and height are taken from the run itself, so only the full width and a height above one
  // row are required.
  for (const auto& r : wide) middle = middle || (r == PixelRect{12, r.y, 200, r.height} && r.height > 1);
  EXPECT_TRUE(middle);
}

}  // namespace
}  // namespace quor::app
