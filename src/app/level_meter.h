#pragma once
// The capsule's level meter: seven bars that follow the microphone's level
// with a small travelling wave, so that a steady level still looks alive.
// The program draws it itself over the capsule's page (the page keeps an
// empty slot for it and says where the slot is): a web view costs several
// milliseconds of CPU for every screen update, 20 of them a second while a
// recording runs, where the native bars cost a small repaint.
//
// Pure functions, kept in this header: the GTK shell draws with them and
// does not link the app module. Any thread.

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::app {

// The bars' box in logical pixels: 2 px bars with 3 px gaps, 16 px tall.
inline constexpr int kMeterBars = 7;
inline constexpr double kMeterBarWidth = 2;
inline constexpr double kMeterGap = 3;
inline constexpr double kMeterWidth = kMeterBars * kMeterBarWidth + (kMeterBars - 1) * kMeterGap;
inline constexpr double kMeterHeight = 16;

struct MeterBar {
  double height = 0;   // logical pixels, centred in the box
  double opacity = 0;  // of the bar's white at 80 %
  bool operator==(const MeterBar&) const = default;
};
using MeterFrame = std::array<MeterBar, kMeterBars>;

// Bar `index` (0 to 6) at `level` (0 to 1; anything else is clamped, not a
// number is 0) and time `t_ms`.
[[nodiscard]] inline MeterBar meter_bar(double level, double t_ms, int index) {
  const double v = std::isfinite(level) ? level : 0;
  const double g = std::clamp(v + 0.15 * std::sin(t_ms / 200 + 0.9 * index), 0.0, 1.0);
  return {3 + 13 * g, std::max(0.5, g)};
}

// The bars as drawn on a surface of `scale` device pixels per logical
// pixel: heights in whole device pixels and opacities in twentieths, so
// that two frames that would look the same compare equal and need no
// drawing.
[[nodiscard]] inline MeterFrame meter_frame(double level, double t_ms, double scale) {
  const double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  MeterFrame frame;
  for (int i = 0; i < kMeterBars; ++i) {
    const MeterBar bar = meter_bar(level, t_ms, i);
    frame[static_cast<std::size_t>(i)] = {std::round(bar.height * s) / s, std::round(bar.opacity * 20) / 20};
  }
  return frame;
}

// The bars with reduced motion.
[[nodiscard]] inline MeterFrame still_meter_frame() {
  MeterFrame frame;
  frame.fill({9.5, 0.7});
  return frame;
}

}  // namespace quor::app
