// Cost of the capture callback's work for a 48 kHz stereo microphone: level
// metering, down-mix, band-limited resampling to 16 kHz, 16-bit conversion
// and chunking, per 10 ms buffer. One second of audio is 100 buffers, so the
// share of one core is 100 x (time per buffer) / 1 s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "audio/capture.h"

static void BM_Capture48kStereoBuffer(benchmark::State& state) {
  const std::size_t frames = static_cast<std::size_t>(state.range(0));
  auto [tx, rx] = quor::runtime::channel<quor::audio::PcmChunk>();
  auto level = std::make_shared<quor::audio::LevelCell>();
  auto conv = quor::audio::CaptureConverter::create(48000, 2, {}, level, std::move(tx));
  std::vector<float> buf(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    buf[2 * i] = buf[2 * i + 1] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
  for (auto _ : state) {
    conv->on_audio_data(buf);
    while (rx.try_recv()) {}
  }
}
BENCHMARK(BM_Capture48kStereoBuffer)->Arg(480)->Arg(960);
