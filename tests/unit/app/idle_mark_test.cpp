#include "app/idle_mark.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

namespace quor::app {
namespace {

TEST(IdleMark, RingsGrowFromHalfSizeWhileFadingAndTheSecondFollowsASecondLater) {
  struct Case {
    double t;
    int index;
    IdleRing want;
  };
  const Case cases[] = {
      {0, 0, {15.5, 0.55}},        // half of the 31 px ring, at its start opacity
      {500, 0, {19.375, 0.4125}},  // a quarter of the way
      {1999, 0, {30.9922, 0.0003}},
      {2000, 0, {15.5, 0.55}},  // and again
      {3000, 0, {23.25, 0.275}},
      {0, 1, {}},  // the second ring is not there yet
      {999, 1, {}},
      {1000, 1, {15.5, 0.55}},
      {2500, 1, {27.125, 0.1375}},
      {NAN, 0, {}},
      {-1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ring " << c.index << " at " << c.t << " ms");
    const IdleRing ring = idle_ring(c.t, c.index);
    EXPECT_NEAR(ring.diameter, c.want.diameter, 1e-4);
    EXPECT_NEAR(ring.opacity, c.want.opacity, 1e-4);
  }
}

TEST(IdleMark, TheMarkBreathesEveryThreeSeconds) {
  struct Case {
    double t, size, opacity;
  };
  const Case cases[] = {
      {0, 18, 1},          // whole at the start
      {750, 17.28, 0.9},   // halfway down
      {1500, 16.56, 0.8},  // smallest and faintest
      {2250, 17.28, 0.9},  // on the way back
      {3000, 18, 1},       // and again
      {-5, 18, 1},         // before the start: as at it
      {NAN, 18, 1},        // no time: whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.t << " ms");
    const IdleMarkFrame frame = idle_breath(c.t);
    EXPECT_NEAR(frame.mark_size, c.size, 1e-9);
    EXPECT_NEAR(frame.mark_opacity, c.opacity, 1e-9);
  }
}

TEST(IdleMark, FramesAreRoundedToQuarterDevicePixelsAndHundredthsAndCompareByWhatTheyShow) {
  for (double scale : {1.0, 1.5, 2.0}) {
    for (double t = 0; t < 6000; t += 37) {
      SCOPED_TRACE(testing::Message() << "at " << t << " ms, scale " << scale);
      const IdleMarkFrame frame = idle_mark_frame(t, scale);
      const IdleMarkFrame exact = idle_breath(t);
      EXPECT_LE(std::fabs(frame.mark_size - exact.mark_size), 0.125 / scale + 1e-9);
      EXPECT_LE(std::fabs(frame.mark_opacity - exact.mark_opacity), 0.005 + 1e-9);
      // The rings, the larger first; one too faint to see is no ring.
      std::array<IdleRing, 2> rings{idle_ring(t, 0), idle_ring(t, 1)};
      for (IdleRing& ring : rings)
        if (ring.opacity < 0.005) ring = {};
      if (rings[1].diameter > rings[0].diameter) std::swap(rings[0], rings[1]);
      for (std::size_t i = 0; i < 2; ++i) {
        const IdleRing& ring = rings[i];
        const IdleRing& shown = frame.rings[i];
        if (shown.opacity == 0) {
          // Not there, or too faint to see.
          EXPECT_LT(ring.opacity, 0.005);
          EXPECT_EQ(shown, IdleRing{});
        } else {
          EXPECT_LE(std::fabs(shown.diameter - ring.diameter), 0.125 / scale + 1e-9);
          EXPECT_LE(std::fabs(shown.opacity - ring.opacity), 0.005 + 1e-9);
        }
      }
    }
  }
  // At 500 ms: the mark at 98 % (17.64 px) and the first ring a quarter of
  // the way (19.375 px, 0.4125), in quarter pixels and hundredths.
  EXPECT_EQ(idle_mark_frame(500, 1), (IdleMarkFrame{{IdleRing{19.5, 0.41}, IdleRing{}}, 17.75, 0.95}));
  EXPECT_EQ(idle_mark_frame(500, 1), idle_mark_frame(501, 1));  // the same look
  EXPECT_NE(idle_mark_frame(500, 1), idle_mark_frame(540, 1));
  EXPECT_EQ(idle_mark_frame(500, 0), idle_mark_frame(500, 1));  // no scale known: 1

  // From the moment both rings run, frames a cycle apart are the same (the
  // rings have swapped), at every frame step that divides the cycle.
  for (double step : {50.0, 60.0, 75.0, 100.0}) {
    for (double t = kIdleCycleFromMs; t < kIdleCycleFromMs + 2 * kIdleCycleMs; t += step) {
      SCOPED_TRACE(testing::Message() << "at " << t << " ms, steps of " << step << " ms");
      EXPECT_EQ(idle_mark_frame(t, 1), idle_mark_frame(t + kIdleCycleMs, 1));
      EXPECT_EQ(idle_mark_frame(t, 2), idle_mark_frame(t + 3 * kIdleCycleMs, 2));
    }
  }
  EXPECT_NE(idle_mark_frame(500, 1), idle_mark_frame(500 + kIdleCycleMs, 1));  // one ring, then two

  const IdleMarkFrame still = still_idle_mark_frame();
  EXPECT_EQ(still.mark_size, kIdleMarkSize);
  EXPECT_EQ(still.mark_opacity, 1);
  EXPECT_EQ(still.rings[0], (IdleRing{22, 0.35}));
  EXPECT_EQ(still.rings[1], IdleRing{});
}

}  // namespace
}  // namespace quor::app
