#pragma once
// The part of a window that shows when the screen draws no transparency (an
// X server without a compositor shows a window's transparent pixels black):
// a rounded box in the window's logical pixels, as rows of whole pixels.
// Pure and header-only; any thread.

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor::app {

struct RoundedBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double radius = 0;  // of the corners, at most half the shorter side
  bool operator==(const RoundedBox&) const = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The pixels whose centres lie inside `box`, as horizontal runs, with rows
// of the same run merged. An empty box gives none.
inline std::vector<PixelRect> rounded_box_pixels(const RoundedBox& box) {
  std::vector<PixelRect> out;
  if (!(box.width > 0) || !(box.height > 0)) return out;
  const double r = std::clamp(box.radius, 0.0, std::min(box.width, box.height) / 2);
  const double top = box.y, bottom = box.y + box.height;
  for (int row = static_cast<int>(std::floor(top)); row < static_cast<int>(std::ceil(bottom)); ++row) {
    const double cy = row + 0.5;
    if (cy < top || cy > bottom) continue;
    // How far the row's centre lies inside a corner's band.
    const double dy = cy < top + r ? top + r - cy : cy > bottom - r ? cy - (bottom - r) : 0;
    const double inset = dy > 0 ? r - std::sqrt(std::max(0.0, r * r - dy * dy)) : 0;
    const int first = static_cast<int>(std::ceil(box.x + inset - 0.5));
    const int last = static_cast<int>(std::floor(box.x + box.width - inset - 0.5));
    if (last < first) continue;
    PixelRect run{first, row, last - first + 1, 1};
    if (!out.empty() && out.back().x == run.x && out.back().width == run.width &&
        out.back().y + out.back().height == row) {
      ++out.back().height;
    } else {
      out.push_back(run);
    }
  }
  return out;
}

}  // namespace quor::app
