#pragma once
// The idle capsule's mark: the logo mark, breathing slowly (3 s), with two
// rings that grow from half size while fading out (2 s each, the second 1 s
// behind the first), over and over. The program draws it over the capsule's
// page, in a slot the page keeps empty (as the level meter, see
// app/level_meter.h): the capsule is on screen all day, and a web view that
// animates renders and hands over a frame at the display's rate, where the
// native mark repaints a small box a few times a second.
//
// Pure functions, kept in this header: the GTK shell draws with them and
// does not link the app module. Any thread.

#include <array>
#include <cmath>
#include <utility>

namespace quor::app {

// The slot's box in logical pixels: the mark in its middle, the rings
// growing to its edge.
inline constexpr double kIdleMarkSlot = 32;
// The mark's size, and its strokes in its own 24 × 24 box (round caps).
inline constexpr double kIdleMarkSize = 18;
inline constexpr double kIdleMarkBox = 24;
inline constexpr double kIdleMarkStroke = 2.4;
struct MarkStroke {
  double x, y0, y1;
};
inline constexpr std::array<MarkStroke, 5> kIdleMarkStrokes{
    {{4, 10, 14}, {8, 6, 18}, {12, 3, 21}, {16, 7, 17}, {20, 10, 14}}};

// The rings: 1 px lines, their largest diameter (at the line's middle) just
// inside the slot.
inline constexpr double kIdleRingLine = 1;
inline constexpr double kIdleRingDiameter = kIdleMarkSlot - kIdleRingLine;
inline constexpr double kIdleRingStartOpacity = 0.55;
inline constexpr double kIdleRingPeriodMs = 2000;
inline constexpr double kIdleRingDelayMs = 1000;  // the second ring's
inline constexpr double kIdleBreathPeriodMs = 3000;
// Once both rings run (from 1 s on), the whole motion repeats every 3 s:
// the two rings take turns every second, and the breath lasts 3 s. Frames
// 3 s apart from then on look the same (see idle_mark_frame).
inline constexpr double kIdleCycleMs = 3000;
inline constexpr double kIdleCycleFromMs = kIdleRingDelayMs;

struct IdleRing {
  double diameter = 0;  // logical pixels, at the line's middle
  double opacity = 0;   // of the accent colour; 0: not drawn
  bool operator==(const IdleRing&) const = default;
};

struct IdleMarkFrame {
  std::array<IdleRing, 2> rings{};
  double mark_size = kIdleMarkSize;  // logical pixels
  double mark_opacity = 1;           // of the accent colour
  bool operator==(const IdleMarkFrame&) const = default;
};

// Ring `index` (0 or 1) `t_ms` after the mark appeared: it grows from half
// the diameter to the whole while its opacity falls from 0.55 to 0, evenly
// over 2 s, and starts again. The second ring starts 1 s after the first
// and is not there before.
[[nodiscard]] inline IdleRing idle_ring(double t_ms, int index) {
  const double since = t_ms - index * kIdleRingDelayMs;
  if (!std::isfinite(since) || since < 0) return {};
  const double p = std::fmod(since, kIdleRingPeriodMs) / kIdleRingPeriodMs;
  return {kIdleRingDiameter * (0.5 + 0.5 * p), kIdleRingStartOpacity * (1 - p)};
}

// The mark's breath `t_ms` after it appeared: from its whole size and
// opacity down to 92 % and 80 % and back, smoothly, every 3 s.
[[nodiscard]] inline IdleMarkFrame idle_breath(double t_ms) {
  const double t = std::isfinite(t_ms) && t_ms > 0 ? t_ms : 0;
  const double full = (1 + std::cos(2 * M_PI * std::fmod(t, kIdleBreathPeriodMs) / kIdleBreathPeriodMs)) / 2;
  IdleMarkFrame frame;
  frame.mark_size = kIdleMarkSize * (0.92 + 0.08 * full);
  frame.mark_opacity = 0.8 + 0.2 * full;
  return frame;
}

// The frame as drawn on a surface of `scale` device pixels per logical
// pixel: sizes in quarters of a device pixel and opacities in hundredths,
// the larger ring first, so that two frames that would look the same
// compare equal and need no drawing.
[[nodiscard]] inline IdleMarkFrame idle_mark_frame(double t_ms, double scale) {
  const double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  const auto px = [s](double v) { return std::round(v * s * 4) / (s * 4); };
  const auto hundredths = [](double v) { return std::round(v * 100) / 100; };
  IdleMarkFrame frame = idle_breath(t_ms);
  frame.mark_size = px(frame.mark_size);
  frame.mark_opacity = hundredths(frame.mark_opacity);
  for (int i = 0; i < 2; ++i) {
    const IdleRing ring = idle_ring(t_ms, i);
    const double opacity = hundredths(ring.opacity);
    // A ring too faint to see is no ring.
    frame.rings[static_cast<std::size_t>(i)] = opacity > 0 ? IdleRing{px(ring.diameter), opacity} : IdleRing{};
  }
  if (frame.rings[1].diameter > frame.rings[0].diameter) std::swap(frame.rings[0], frame.rings[1]);
  return frame;
}

// The mark with reduced motion: whole and still, with one faint ring.
[[nodiscard]] inline IdleMarkFrame still_idle_mark_frame() {
  return {{IdleRing{22, 0.35}, IdleRing{}}, kIdleMarkSize, 1};
}

}  // namespace quor::app
