/*
 * Checks the capture path from raw float samples to 16 kHz mono PCM chunks, first its arithmetic
 * and then its threads. CaptureConverter mixes channels, resamples, converts to 16 bits and sends
 * chunks of 320 samples down a channel, while the current level goes into a shared LevelCell.
 * start_audio_capture runs this on a thread from a CaptureThreads pool against a fake host, which
 * the tests feed by hand. Device warm-up and the loop that reports the level to the window are
 * tested last.
 */
#include "audio/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <set>
#include <thread>

#include "audio/level_emitter.h"
#include "support/fake_audio.h"
#include "support/fake_sleeper.h"
#include "support/log_capture.h"
#include "support/recording_event_sink.h"

namespace quor::audio {
namespace {

using namespace std::chrono_literals;

// Rebuilds samples from little-endian byte pairs: 0xff, 0x3f gives 0x3fff, which is 16383. The
// cast to 16 bits restores the sign, so 0x00, 0x80 becomes -32768.
std::vector<std::int16_t> samples_of(const PcmChunk& chunk) {
  std::vector<std::int16_t> out;
  // Writing `i + 1 < size` rather than `i < size - 1` keeps an empty chunk from wrapping the
  // unsigned size, and leaves out an unpaired last byte.
  for (std::size_t i = 0; i + 1 < chunk.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(chunk[i] | (chunk[i + 1] << 8)));
  return out;
}

// Takes what is queued at this moment. try_recv is used because the converter still holds the
// sending end, so a blocking receive would wait for a close that does not come.
std::vector<PcmChunk> drain(runtime::Receiver<PcmChunk>& rx) {
  std::vector<PcmChunk> out;
  while (auto c = rx.try_recv()) out.push_back(std::move(*c));
  return out;
}

TEST(CaptureLevel, RootMeanSquareCappedAtOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> samples;
    std::optional<float> level;
  };
  // A NaN sample makes the whole reading 1.0, so the level stays a number between 0 and 1 whatever
  // the device delivers.
  const Case cases[] = {
      {{}, std::nullopt},                                               // an empty buffer carries no reading
      {{0.0f, 0.0f, -0.0f}, 0.0f}, {{1.0f, -1.0f, 1.0f, -1.0f}, 1.0f},  // full-scale square wave
      {{0.5f, -0.5f}, 0.5f},       {{2.0f, 2.0f}, 1.0f},                // capped
      {{nan, 0.1f}, 1.0f},
  };
  for (const auto& c : cases) {
    auto level = measure_level(c.samples);
    // Asserted, not just expected, because the comparison below dereferences both optionals after
    // testing only one.
    ASSERT_EQ(level.has_value(), c.level.has_value());
    if (level) {
      EXPECT_FLOAT_EQ(*level, *c.level);
    }
  }
}

TEST(CapturePcm, ScalesClampsAndTruncatesTowardZero) {
  // The scale is 32767 in both directions: 0.5 gives 16383.5, cut to 16383, and -1.0 gives -32767.
  // Only an input beyond full scale, such as -1.5, reaches -32768 through the clamp. NaN has no
  // sensible place in the range and becomes silence.
  const std::pair<float, std::int16_t> cases[] = {
      {0.0f, 0},
      {0.5f, 16383},
      {-0.5f, -16383},
      {1.0f, 32767},
      {1.5f, 32767},
      {-1.5f, -32768},
      {-1.0f, -32767},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
  };
  for (auto [in, out] : cases) EXPECT_EQ(to_pcm16(in), out) << in;
}

// Keeps the two outputs of a converter within reach: the receiving end of its chunk channel and
// the level cell it shares. The sending end is moved into the converter, which makes it the sole
// producer.
struct ConverterFixture {
  std::shared_ptr<LevelCell> level = std::make_shared<LevelCell>();
  runtime::Receiver<PcmChunk> rx;
  std::optional<CaptureConverter> conv;

  ConverterFixture(std::uint32_t rate, std::uint16_t channels) {
    auto [tx, r] = runtime::channel<PcmChunk>();
    rx = std::move(r);
    conv.emplace(std::move(*CaptureConverter::create(rate, channels, CaptureConfig{}, level, std::move(tx))));
  }
};

TEST(CaptureConverter, NativeFormatIsOnlyConvertedAndChunkedBy320) {
  ConverterFixture f(16000, 1);
  // Of 500 samples, 320 leave as one chunk of 640 bytes and 180 stay pending until a later buffer
  // completes them.
  std::vector<float> buf(500, 0.5f);
  f.conv->on_audio_data(buf);
  auto chunks = drain(f.rx);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].size(), 640u);
  EXPECT_EQ(chunks[0][0], 0xff);  // 16383 little-endian
  EXPECT_EQ(chunks[0][1], 0x3f);
  EXPECT_EQ(f.conv->pending(), 180u);
  // 140 more samples complete the pending 180 to exactly 320. The join lies between index 179, the
  // last of the first buffer, and index 180, the first clamped one, so a lost or repeated sample
  // would show there.
  f.conv->on_audio_data(std::vector<float>(140, -1.5f));
  chunks = drain(f.rx);
  ASSERT_EQ(chunks.size(), 1u);
  auto s = samples_of(chunks[0]);
  EXPECT_EQ(s[179], 16383);
  EXPECT_EQ(s[180], -32768);
  EXPECT_EQ(f.conv->pending(), 0u);
}

TEST(CaptureConverter, StereoFramesAreAveragedAndALoneLastSampleHalved) {
  ConverterFixture f(16000, 2);
  std::vector<float> buf;
  for (int i = 0; i < 320; ++i) {
    buf.push_back(1.0f);
    buf.push_back(0.0f);
  }
  buf.push_back(0.5f);  // odd count: a partial last frame
  f.conv->on_audio_data(buf);
  auto chunks = drain(f.rx);
  ASSERT_EQ(chunks.size(), 1u);
  // Each pair averages to (1.0 + 0.0) / 2 = 0.5, hence 16383.
  for (auto v : samples_of(chunks[0])) ASSERT_EQ(v, 16383);
  EXPECT_EQ(f.conv->pending(), 1u);
  // 638 samples are 319 stereo frames, just enough to complete a chunk behind the one pending
  // sample.
  f.conv->on_audio_data(std::vector<float>(638, 0.0f));
  auto s = samples_of(drain(f.rx).at(0));
  // The lone sample is still divided by the channel count: 0.25 × 32767 = 8191.75, cut to 8191.
  EXPECT_EQ(s[0], 8191);  // 0.5 / 2
}

TEST(CaptureConverter, EmptyBufferLeavesLevelAlone) {
  ConverterFixture f(48000, 2);
  f.conv->on_audio_data(std::vector<float>(1920, 0.25f));
  EXPECT_FLOAT_EQ(f.level->get(), 0.25f);
  // An empty buffer has no reading, so the previous level must stay; storing 0 instead would make
  // the meter flicker between buffers.
  f.conv->on_audio_data({});
  EXPECT_FLOAT_EQ(f.level->get(), 0.25f);
}

TEST(CaptureConverter, DeviceRatesGiveTheirShareOfWholeChunks) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels;
    std::size_t frames_per_buffer;
  };
  // The rates cover an exact ratio of 3 to 1 and ratios that are not whole, and the buffer sizes
  // do not line up with output chunks.
  for (auto c : {Case{48000, 2, 960}, Case{44100, 2, 441}, Case{44100, 1, 1024}, Case{22050, 1, 256}}) {
    ConverterFixture f(c.rate, c.channels);
    std::vector<float> buf(c.frames_per_buffer * c.channels, 0.1f);
    std::size_t fed_frames = 0;
    while (fed_frames < c.rate) {  // one second
      f.conv->on_audio_data(buf);
      fed_frames += c.frames_per_buffer;
    }
    auto chunks = drain(f.rx);
    for (auto& ch : chunks) ASSERT_EQ(ch.size(), 640u);
    // Computed from the frames really fed, since the last buffer may overshoot the second: 44
    // buffers of 1024 are 45056 frames, which at 44100 Hz should give about 16347 samples.
    double expected = static_cast<double>(fed_frames) * 16000.0 / c.rate;
    double produced = static_cast<double>(chunks.size() * 320 + f.conv->pending());
    // Only the filter's delay (about 30 ms) is still held back.
    EXPECT_NEAR(produced, expected, 16000 * 0.04) << c.rate;
    EXPECT_LT(f.conv->pending(), 320u);
  }
}

// The power of `x` at `freq` (Goertzel), as an amplitude.
double tone_amplitude(const std::vector<float>& x, double freq, double rate) {
  // The recurrence needs one cosine for the whole run and carries two past values, s1 and s2,
  // instead of summing a sine and a cosine product for each sample.
  double w = 2 * std::numbers::pi * freq / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (float v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // This is the squared magnitude of the signal's component at `freq`. A sine of amplitude A over
  // N samples has a magnitude near A × N / 2, so the factor 2 / N below gives A back.
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // Rounding can push a power near zero slightly below it, and the square root would then be NaN.
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size());
}

double rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

// Feeds at least one second of a sine of amplitude 0.5 in buffers of the given size and returns
// the 16 kHz output. `n` runs on across buffers, so the phase has no jump at their edges; a jump
// would add frequencies that the tests would blame on the filter. process appends to `out`, which
// therefore collects the whole run.
std::vector<float> resample_tone(double in_rate, double freq, std::size_t buffer) {
  auto r = Resampler::create(in_rate, 16000);
  EXPECT_TRUE(r.has_value());
  std::vector<float> out, in(buffer);
  std::size_t n = 0;
  for (int b = 0; n < static_cast<std::size_t>(in_rate); ++b) {
    for (auto& v : in) v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * freq * double(n++) / in_rate));
    r->process(in, out);
  }
  // Skip the filter's start-up.
  out.erase(out.begin(), out.begin() + 1600);
  return out;
}

TEST(Resampler, RemovesToneAboveTargetNyquistAndKeepsSpeechBand) {
  struct Case {
    double rate;
    double freq;
    double min_amp, max_amp;  // amplitude expected at `freq` in the output
  };
  const Case cases[] = {
      {48000, 1000, 0.49, 0.51},                                                      // speech band: kept
      {48000, 3400, 0.49, 0.51}, {44100, 440, 0.49, 0.51}, {48000, 10000, 0.0, 0.0},  // above 8 kHz: gone, see below
      {44100, 12000, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    auto out = resample_tone(c.rate, c.freq, 960);
    // Below 8 kHz, half the output rate, a tone can be represented and must keep its input
    // amplitude of 0.5 within 0.01.
    if (c.freq < 8000) {
      double amp = tone_amplitude(out, c.freq, 16000);
      EXPECT_GT(amp, c.min_amp) << c.rate << " " << c.freq;
      EXPECT_LT(amp, c.max_amp) << c.rate << " " << c.freq;
    } else {
      // Linear decimation would fold it to 16000 - freq at nearly full
      // strength; a band-limited filter leaves less than -80 dB.
      EXPECT_LT(rms(out), 0.5 * 1e-4) << c.rate << " " << c.freq;
    }
  }
}

TEST(Resampler, KeepsStateAcrossBuffers) {
  // One call with 48000 samples against 109 calls with 441. A resampler that restarted its filter
  // or its fractional position at each call would drift away from the single pass.
  auto whole = resample_tone(48000, 700, 48000);
  auto pieces = resample_tone(48000, 700, 441);
  // The pieces overshoot to 48069 input samples, so the outputs differ slightly in length and only
  // the common part is compared.
  std::size_t n = std::min(whole.size(), pieces.size());
  ASSERT_GT(n, 12000u);
  for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(whole[i], pieces[i], 1e-5) << i;
}

struct CaptureFixture {
  std::shared_ptr<test::FakeAudioHost> host;
  // After the host: its captures end before it goes.
  CaptureThreads threads;
  explicit CaptureFixture(test::FakeAudioHost::Options o = {}) : host(std::make_shared<test::FakeAudioHost>(o)) {}
};

// Linux lists one directory per thread of the process here, named by its thread id.
std::set<pid_t> process_threads() {
  std::set<pid_t> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    out.insert(static_cast<pid_t>(std::stoi(task.path().filename().string())));
  return out;
}

TEST(StartAudioCapture, DeliversChunksUntilStoppedAndLogsItsSteps) {
  test::LogCapture logs;
  CaptureFixture f;
  auto result = start_audio_capture(f.host, CaptureConfig{}, f.threads, 5s);
  ASSERT_TRUE(result) << result.error().what();
  // Held in an optional so that reset() can destroy the capture at a chosen point, with the log
  // still being recorded.
  std::optional<StartedCapture> started(std::move(*result));
  ASSERT_TRUE(f.host->live());
  EXPECT_TRUE(logs.contains("Using input device: Ok(\"Fake Microphone\")"));
  EXPECT_TRUE(logs.contains("Device default config: 48000Hz, 2 channels, format: F32"));
  EXPECT_TRUE(logs.contains("Audio capture started (device: 48000Hz 2ch -> target: 16000Hz 1ch)"));

  std::vector<float> buf(1920, 0.3f);
  for (int i = 0; i < 10; ++i) f.host->feed(buf);
  EXPECT_NEAR(started->capture.level(), 0.3f, 1e-5);
  EXPECT_TRUE(f.host->stream_error("overrun"));
  EXPECT_TRUE(logs.contains("Audio capture error: overrun"));

  started->capture.stop();
  EXPECT_EQ(started->capture.level(), 0.0f);
  // Chunks queued before the stop are still delivered; recv gives an empty result only once the
  // queue is used up and the sender gone. A channel left open would hang the loop.
  int chunks = 0;
  while (auto c = started->chunks.recv()) ++chunks;  // ends: the channel closed
  // Ten buffers of 960 stereo frames are 200 ms, or ten chunks of 20 ms. The resampler's delay of
  // about 30 ms may hold back up to two of them.
  EXPECT_GE(chunks, 8);
  EXPECT_TRUE(f.host->wait_closed());
  EXPECT_FALSE(f.host->feed(buf));
  started.reset();  // waits until the capture's thread has let the device go
  EXPECT_TRUE(logs.contains("Audio capture stopped"));
}

TEST(StartAudioCapture, DroppingTheCaptureReleasesTheDevice) {
  CaptureFixture f;
  auto result = start_audio_capture(f.host, CaptureConfig{}, f.threads, 5s);
  ASSERT_TRUE(result);
  std::optional<StartedCapture> started(std::move(*result));
  // The receiver is moved out first so that it outlives the capture and can show that the channel
  // was closed.
  auto chunks = std::move(started->chunks);
  started.reset();
  // No wait is needed: destroying the capture returns only after the device has been released.
  EXPECT_FALSE(f.host->live());
  EXPECT_EQ(chunks.recv(), std::nullopt);
}

TEST(StartAudioCapture, FailuresReportTheirText) {
  struct Case {
    test::FakeAudioHost::Options options;
    std::string error;
    std::string also_logged = {};
  };
  test::FakeAudioHost::Options no_device;
  no_device.has_device = false;
  test::FakeAudioHost::Options no_config;
  no_config.config = fail("The requested stream configuration is not supported");
  test::FakeAudioHost::Options no_build;
  no_build.build_error = "Connection refused";
  test::FakeAudioHost::Options no_play;
  no_play.play_error = "stream corked";
  test::FakeAudioHost::Options bad_name;  // a name failure is only logged: the start goes on to the next step
  bad_name.name = fail("name unavailable");
  bad_name.config = fail("no config");
  test::FakeAudioHost::Options server_down;  // the cause is shown, not "no device"
  server_down.device_error = Error("Connection refused").context("cannot reach the sound server");
  // The rows fail one step after another, from finding the device over its configuration to
  // building and playing the stream. An error with context reads as the context, a colon and the
  // cause.
  const Case cases[] = {{no_device, "No input device available"},
                        {no_config, "The requested stream configuration is not supported"},
                        {no_build, "Connection refused"},
                        {no_play, "stream corked"},
                        {bad_name, "no config", "Using input device: Err(name unavailable)"},
                        {server_down, "cannot reach the sound server: Connection refused"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    test::LogCapture logs;
    CaptureFixture f(c.options);
    auto started = start_audio_capture(f.host, CaptureConfig{}, f.threads, 5s);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().what(), c.error);
    EXPECT_TRUE(logs.contains("Audio capture thread error: " + c.error));
    if (!c.also_logged.empty()) {
      EXPECT_TRUE(logs.contains(c.also_logged));
    }
    // A failure at a late step, such as play, happens with a stream already built, so the device
    // must be released on this path too.
    EXPECT_TRUE(f.host->wait_closed());
  }
}

TEST(StartAudioCapture, SlowDeviceTimesOutAndIsReleasedWhenItOpens) {
  test::LogCapture logs;
  CaptureFixture f;
  // Keeps the device from opening, so the 20 ms limit is certain to run out before the start can
  // succeed.
  f.host->hold_open(true);
  auto started = start_audio_capture(f.host, CaptureConfig{}, f.threads, 20ms);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().what(), "AUDIO_START_TIMEOUT");
  EXPECT_TRUE(logs.contains("Audio device did not open within"));
  f.host->hold_open(false);
  // The device opens late, finds nobody waiting and is let go.
  for (int i = 0; i < 500 && f.host->streams_built() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(f.host->streams_built(), 1);
  EXPECT_TRUE(f.host->wait_closed());
}

TEST(StartAudioCapture, ATimedOutStartIsJoinedWithTheThreads) {
  auto host = std::make_shared<test::FakeAudioHost>();
  host->hold_open(true);
  {
    CaptureThreads threads;
    auto started = start_audio_capture(host, CaptureConfig{}, threads, 20ms);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().what(), "AUDIO_START_TIMEOUT");
    // Must come before the scope ends: the destructor of `threads` joins the blocked thread, which
    // could not finish while the device is held.
    host->hold_open(false);
  }
  // Joined: the capture has opened the device, let it go and ended.
  EXPECT_EQ(host->streams_built(), 1);
  EXPECT_FALSE(host->live());
}

// A device at the program's own format: every 320 samples fed are one chunk.
test::FakeAudioHost::Options native_format() {
  test::FakeAudioHost::Options o;
  o.config = InputConfig{16000, 1, SampleFormat::F32};
  return o;
}

// Notes the threads that open its devices.
class NotingHost final : public AudioHost {
 public:
  explicit NotingHost(std::shared_ptr<AudioHost> inner) : inner_(std::move(inner)) {}
  Result<std::unique_ptr<AudioDevice>> default_input_device() override {
    {
      // Runs on whichever thread opens the device, so gettid names the capture thread and not the
      // test's. The inner block frees the lock before the call to the inner host, which may take
      // long.
      std::lock_guard lock(mu_);
      openers_.insert(gettid());
    }
    return inner_->default_input_device();
  }
  std::set<pid_t> openers() const {
    std::lock_guard lock(mu_);
    return openers_;
  }

 private:
  std::shared_ptr<AudioHost> inner_;
  mutable std::mutex mu_;
  std::set<pid_t> openers_;
};

TEST(StartAudioCapture, CapturesRunOnThreadsThatExistedBefore) {
  CaptureFixture f(native_format());
  auto host = std::make_shared<NotingHost>(f.host);
  // Taken after the fixture is built, so the thread its pool already has is part of the set that
  // must not change.
  const auto before = process_threads();
  std::vector<float> buf(320, 0.25f);
  for (int dictation = 0; dictation < 3; ++dictation) {
    SCOPED_TRACE(dictation);
    auto started = start_audio_capture(host, CaptureConfig{}, f.threads, 5s);
    ASSERT_TRUE(started) << started.error().what();
    // At 16 kHz mono no resampling delay arises, so three buffers of 320 samples are exactly three
    // chunks.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.host->feed(buf));
    started->capture.stop();
    int chunks = 0;
    while (started->chunks.recv()) ++chunks;
    EXPECT_EQ(chunks, 3);
  }                                      // each capture waits until its thread has let the device go
  EXPECT_EQ(process_threads(), before);  // none started, none ended
  EXPECT_EQ(f.threads.thread_count(), 1u);
  // A single opener across three captures shows the same thread being used again; the assertion
  // also guards the dereference below.
  ASSERT_EQ(host->openers().size(), 1u);
  EXPECT_TRUE(before.contains(*host->openers().begin())) << "the capture ran on a thread created for it";
}

TEST(StartAudioCapture, ALateCaptureKeepsToItselfAndTheNextGetsAThreadThatStays) {
  // The first start times out while its device hangs; the next dictation
  // records from another device meanwhile. When the first device opens at
  // last, it is let go at once and nothing of it reaches the second capture.
  auto slow = std::make_shared<test::FakeAudioHost>(native_format());
  auto mic = std::make_shared<test::FakeAudioHost>(native_format());
  CaptureThreads threads;
  slow->hold_open(true);
  ASSERT_FALSE(start_audio_capture(slow, CaptureConfig{}, threads, 20ms));
  EXPECT_EQ(threads.thread_count(), 1u);

  // The pool's only thread is stuck in the slow device, so this start has to add a second one
  // instead of queueing behind it.
  auto started = start_audio_capture(mic, CaptureConfig{}, threads, 5s);
  ASSERT_TRUE(started) << started.error().what();
  std::optional<StartedCapture> second(std::move(*started));
  EXPECT_EQ(threads.thread_count(), 2u);  // the first thread still waits for its device
  const std::vector<float> quiet(320, 0.1f);
  EXPECT_TRUE(mic->feed(quiet));

  slow->hold_open(false);
  for (int i = 0; i < 500 && slow->streams_built() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(slow->streams_built(), 1);
  EXPECT_TRUE(slow->wait_closed());
  EXPECT_NEAR(second->capture.level(), 0.1f, 1e-6);
  // Fed after the slow device has come and gone, which shows that its release did not close the
  // second capture's channel or stream.
  EXPECT_TRUE(mic->feed(quiet));
  second->capture.stop();
  int chunks = 0;
  while (auto c = second->chunks.recv()) {
    ++chunks;
    // 0.1 × 32767 = 3276.7, cut to 3276.
    EXPECT_EQ(samples_of(*c), std::vector<std::int16_t>(320, 3276));  // the second device's samples only
  }
  EXPECT_EQ(chunks, 2);
  // Ends the second capture first, so both threads are idle and the third start has no reason to
  // add another.
  second.reset();
  EXPECT_FALSE(mic->live());

  // Both threads stay for the dictations that follow.
  auto third = start_audio_capture(mic, CaptureConfig{}, threads, 5s);
  ASSERT_TRUE(third) << third.error().what();
  EXPECT_EQ(threads.thread_count(), 2u);
}

TEST(AudioWarmup, OpensAndClosesOnceOrLogsWhyNot) {
  // Some of the expected lines are at debug level and would be filtered out without this
  // directive. The setting outlasts the test's locals, so the last statement replaces it with an
  // empty one.
  log::init({.env_directives = log::parse_directives("quor_varnu::audio=debug"), .log_dir = {}, .console = false});
  {
    test::LogCapture logs;
    CaptureFixture f;
    audio_warmup(*f.host);
    EXPECT_EQ(f.host->streams_built(), 1);
    EXPECT_FALSE(f.host->live());
    EXPECT_TRUE(logs.contains("Audio device warm-up done in "));
  }
  struct Case {
    test::FakeAudioHost::Options options;
    std::string line;
  };
  test::FakeAudioHost::Options no_device;
  no_device.has_device = false;
  test::FakeAudioHost::Options no_config;
  no_config.config = fail("no config");
  test::FakeAudioHost::Options no_build;
  no_build.build_error = "busy";
  test::FakeAudioHost::Options server_down;
  server_down.device_error =
      Error(ErrorKind::Timeout, "the sound server did not answer").context("cannot reach the sound server");
  // A missing device or configuration is an ordinary state and logs at debug level, while an
  // unreachable server or a failed build is a warning.
  for (const auto& c : {Case{no_device, "DEBUG quor_varnu::audio: Audio warm-up skipped: no input device"},
                        Case{no_config, "DEBUG quor_varnu::audio: Audio warm-up skipped: no default input config"},
                        Case{no_build, "WARN quor_varnu::audio: Audio device warm-up failed: busy"},
                        Case{server_down,
                             "WARN quor_varnu::audio: Audio warm-up skipped: cannot reach the sound "
                             "server: the sound server did not answer"}}) {
    test::LogCapture logs;
    CaptureFixture f(c.options);
    audio_warmup(*f.host);
    // Comparing the full list also proves that nothing else was logged, such as a success line
    // after a failure.
    EXPECT_EQ(logs.lines(), std::vector<std::string>{c.line});
  }
  log::init({.env_directives = {}, .log_dir = {}, .console = false});
}

TEST(LevelEmitter, EmitsEveryFiftyMillisecondsWhileRecording) {
  test::FakeSleeper sleeper;
  test::RecordingEventSink events;
  std::vector<std::optional<float>> readings = {0.25f, 0.5f, std::nullopt, 0.75f};
  std::size_t next = 0;
  // The third reading is empty and ends the loop, so 0.75 is not reached. Three sleeps for two
  // events show that the loop sleeps before it reads.
  run_level_emitter(sleeper, events, [&] { return readings[next++]; });
  auto volume = events.named("audio:volume");
  ASSERT_EQ(volume.size(), 2u);
  EXPECT_EQ(volume[0].payload, 0.25f);
  EXPECT_EQ(volume[1].payload, 0.5f);
  for (const auto& event : volume) EXPECT_EQ(event.window, kCapsuleWindow);
  EXPECT_EQ(sleeper.sleeps(), (std::vector<std::chrono::milliseconds>{50ms, 50ms, 50ms}));
}

}  // namespace
}  // namespace quor::audio
