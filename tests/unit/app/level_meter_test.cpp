/*
 * Checks the bars of the level meter as pure functions of level, time and scale, with no window
 * involved. Fixed cases pin the first bar's rounding and clamping, then a sweep compares rounded
 * frames with the exact bars they came from.
 */
#include "app/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::app {
namespace {

TEST(LevelMeter, BarsFollowTheLevelRoundedToDevicePixelsAndTwentieths) {
  struct Case {
    double level, t, scale;
    MeterBar first;
  };
  // The expected heights fit 3 + 13 * level before rounding: level 0.5 gives 9.5, shown as 10 at
  // scale 1. At 200 * pi / 2 ms the wave adds 0.15, so 0.65 gives 11.45, shown as 11.
  const Case cases[] = {
      {0.5, 0, 1, {10, 0.5}},
      {1, 0, 1, {16, 1}},
      {3, 0, 1, {16, 1}},                    // clamped
      {NAN, 0, 1, {3, 0.5}},                 // no level: the lowest bar
      {-1, 0, 1, {3, 0.5}},                  //
      {0.62, 0, 1, {11, 0.6}},               // 11.06 px
      {0.62, 0, 2, {11, 0.6}},               // 22.12 device px
      {0.64, 0, 2, {11.5, 0.65}},            // 23.04 device px
      {0.64, 0, 0, {11, 0.65}},              // no scale known: 1
      {0.5, 200 * M_PI / 2, 1, {11, 0.65}},  // the wave at its top: 0.65, 11.45 px
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.t << " ms, scale " << c.scale);
    EXPECT_EQ(meter_frame(c.level, c.t, c.scale)[0], c.first);
  }
}

TEST(LevelMeter, TheWaveTravelsAlongTheBarsAndFramesCompareByWhatTheyShow) {
  const auto a = meter_frame(0.4, 100, 1);
  EXPECT_NE(a[0], a[3]);
  EXPECT_EQ(a, meter_frame(0.4, 100, 1));
  EXPECT_NE(a, meter_frame(0.9, 100, 1));
  // Every bar stays within 0.5 device px of the exact height.
  for (double scale : {1.0, 1.5, 2.0}) {
    for (double t = 0; t < 2000; t += 37) {
      const auto frame = meter_frame(0.3, t, scale);
      for (int i = 0; i < kMeterBars; ++i) {
        const auto exact = meter_bar(0.3, t, i);
        const auto& bar = frame[static_cast<std::size_t>(i)];
        // Rounding to whole device pixels moves a height by at most half of one, which is 0.25 at
        // scale 2. Opacity moves by at most half a twentieth, 0.025.
        EXPECT_LE(std::fabs(bar.height - exact.height), 0.5 / scale + 1e-9);
        EXPECT_LE(std::fabs(bar.opacity - exact.opacity), 0.025 + 1e-9);
      }
    }
  }
  // Takes no scale and is not rounded to whole pixels: 9.5 stays 9.5.
  for (const auto& bar : still_meter_frame()) EXPECT_EQ(bar, (MeterBar{9.5, 0.7}));
}

}  // namespace
}  // namespace quor::app
