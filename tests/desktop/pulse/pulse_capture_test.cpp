// Records from a 48 kHz stereo virtual microphone (a pipe source of the
// private PulseAudio server) fed with a 1 kHz tone plus a 10 kHz tone, and
// checks what reaches the chunk channel: 16 kHz mono chunks of 640 bytes,
// the speech-band tone intact and the tone above 8 kHz gone. Dictations
// after the first start no thread, neither ours nor the sound server
// connection's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <set>
#include <thread>

#include "audio/capture.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Writes 20 ms of 48 kHz stereo s16 every 20 ms until stopped.
class Feeder {
 public:
  explicit Feeder(std::string fifo) : fifo_(std::move(fifo)) {
    thread_ = std::thread([this] { loop(); });
  }
  ~Feeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void loop() {
    int fd = -1;
    for (int i = 0; i < 200 && fd < 0; ++i) {
      fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(10ms);
    }
    if (fd < 0) return;
    std::int64_t n = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      std::vector<std::int16_t> block;
      for (int i = 0; i < 960; ++i, ++n) {
        double t = double(n) / 48000;
        double v = 0.3 * std::sin(2 * std::numbers::pi * 1000 * t) + 0.3 * std::sin(2 * std::numbers::pi * 10000 * t);
        auto s = static_cast<std::int16_t>(v * 32767);
        block.push_back(s);
        block.push_back(s);
      }
      (void)!::write(fd, block.data(), block.size() * 2);
      next += 20ms;
      std::this_thread::sleep_until(next);
    }
    ::close(fd);
  }
  std::string fifo_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double tone_amplitude(const std::vector<float>& x, double freq) {
  double w = 2 * std::numbers::pi * freq / 16000, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (float v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(x.size());
}

std::set<pid_t> process_threads() {
  std::set<pid_t> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    out.insert(static_cast<pid_t>(std::stoi(task.path().filename().string())));
  return out;
}

// A virtual microphone fed by a Feeder, the default source while it lives.
class VirtualMic {
 public:
  explicit VirtualMic(const std::string& fifo)
      : module_(run("pactl load-module module-pipe-source source_name=vmic file=" + fifo +
                    " format=s16le rate=48000 channels=2")) {
    run("pactl set-default-source vmic");
  }
  ~VirtualMic() {
    if (!module_.empty()) run("pactl unload-module " + module_);
  }
  [[nodiscard]] bool loaded() const { return !module_.empty(); }

 private:
  std::string module_;
};

TEST(PulseCapture, DictationsAfterTheFirstStartNoThread) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs scripts/desktop-env";
  test::TempDir dir;
  std::string fifo = (dir / "mic.fifo").string();
  VirtualMic mic(fifo);
  ASSERT_TRUE(mic.loaded());
  Feeder feeder(fifo);
  auto host = std::make_shared<platform::pulse::PulseAudioHost>();
  audio::CaptureThreads threads;
  audio::audio_warmup(*host);  // as at start-up: the connection to the server is made here

  const auto before = process_threads();
  for (int dictation = 0; dictation < 2; ++dictation) {
    SCOPED_TRACE(dictation);
    auto started = audio::start_audio_capture(host, audio::CaptureConfig{}, threads);
    ASSERT_TRUE(started) << started.error().what();
    EXPECT_TRUE(started->chunks.recv_for(2s).has_value());
    EXPECT_EQ(process_threads(), before);  // recording, on threads that were there
    started->capture.stop();
    while (started->chunks.recv()) {}
  }
  EXPECT_EQ(process_threads(), before);  // none started, none ended
}

TEST(PulseCapture, RecordsTheDefaultSourceAtItsOwnRateAndConvertsIt) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs scripts/desktop-env";
  test::TempDir dir;
  std::string fifo = (dir / "mic.fifo").string();
  std::string module =
      run("pactl load-module module-pipe-source source_name=vmic file=" + fifo + " format=s16le rate=48000 channels=2");
  ASSERT_FALSE(module.empty());
  run("pactl set-default-source vmic");
  {
    Feeder feeder(fifo);
    auto host = std::make_shared<platform::pulse::PulseAudioHost>();
    audio::CaptureThreads threads;
    audio::audio_warmup(*host);

    auto started_at = std::chrono::steady_clock::now();
    auto started = audio::start_audio_capture(host, audio::CaptureConfig{}, threads);
    ASSERT_TRUE(started) << started.error().what();
    auto first = started->chunks.recv_for(2s);
    ASSERT_TRUE(first.has_value());
    auto first_chunk_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at).count();
    std::printf("start to first chunk: %lld ms\n", static_cast<long long>(first_chunk_ms));

    std::vector<float> samples;
    int chunks = 1;
    auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
      auto c = started->chunks.recv_for(200ms);
      if (!c) continue;
      ASSERT_EQ(c->size(), 640u);
      ++chunks;
      for (std::size_t i = 0; i < c->size(); i += 2)
        samples.push_back(static_cast<std::int16_t>((*c)[i] | ((*c)[i + 1] << 8)) / 32768.0f);
    }
    EXPECT_GT(started->capture.level(), 0.1f);
    started->capture.stop();
    while (started->chunks.recv()) {}  // the channel ends once the stream is gone
    EXPECT_GE(chunks, 60);
    ASSERT_GT(samples.size(), 8000u);
    std::vector<float> tail(samples.end() - 8000, samples.end());
    EXPECT_NEAR(tone_amplitude(tail, 1000), 0.3, 0.03);
    // The 10 kHz tone would fold to 6 kHz without a band-limited resampler.
    EXPECT_LT(tone_amplitude(tail, 6000), 0.003);
  }
  run("pactl unload-module " + module);
}

}  // namespace
}  // namespace quor
