#pragma once
// Microphone capture for one dictation: the default input device recorded at
// its own rate and channel count, measured for the level meter, converted to
// the program's audio format (mono, 16000 Hz, signed 16-bit little-endian)
// and cut into 20 ms chunks that go over an unbounded channel to the speech
// task. The channel ends when the capture stops; samples that do not fill a
// whole chunk at that point are dropped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "audio/audio_input.h"
#include "audio/resampler.h"
#include "core/error.h"
#include "runtime/channel.h"

namespace quor::audio {

// 320 samples of 16-bit little-endian mono PCM (640 bytes) for dictation.
using PcmChunk = std::vector<std::uint8_t>;

struct CaptureConfig {
  std::uint32_t sample_rate = 16000;
  std::uint32_t chunk_ms = 20;
  std::uint16_t channels = 1;

  [[nodiscard]] std::uint32_t chunk_samples() const {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sample_rate) * chunk_ms / 1000);
  }
};

inline constexpr std::chrono::milliseconds kAudioOpenTimeout{7000};

// The latest input level, 0.0 to 1.0.
// Thread safety: any thread (lock-free, so the audio callback never waits).
class LevelCell {
 public:
  [[nodiscard]] float get() const { return value_.load(std::memory_order_relaxed); }
  void set(float v) { value_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<float> value_{0.0f};
};

// Root mean square of the samples capped at 1.0 (a NaN result counts as 1.0);
// nullopt for an empty buffer, which carries no reading.
[[nodiscard]] std::optional<float> measure_level(std::span<const float> samples);

// One float sample as a 16-bit PCM sample: scaled by 32767, clamped to the
// 16-bit range, fraction cut off toward zero; NaN gives 0.
[[nodiscard]] std::int16_t to_pcm16(float value);

// What the input stream's data callback does with each buffer: measure the
// level, down-mix to mono, resample to the target rate, convert to 16-bit and
// send whole chunks.
//
// Thread safety: on_audio_data() from one thread at a time (the facility's
// callback thread).
class CaptureConverter {
 public:
  [[nodiscard]] static Result<CaptureConverter> create(std::uint32_t device_rate, std::uint16_t device_channels,
                                                       const CaptureConfig& target, std::shared_ptr<LevelCell> level,
                                                       runtime::Sender<PcmChunk> chunks);
  CaptureConverter(CaptureConverter&&) noexcept = default;

  void on_audio_data(std::span<const float> samples);
  // Gives up the chunk sender; call once no callback can run any more.
  void close() { chunks_.close(); }

  // Converted samples waiting for a chunk to fill.
  [[nodiscard]] std::size_t pending() const { return pending_.size(); }

 private:
  CaptureConverter() = default;
  std::shared_ptr<LevelCell> level_;
  runtime::Sender<PcmChunk> chunks_;
  std::optional<Resampler> resampler_;
  std::uint32_t chunk_samples_ = 0;
  std::uint16_t device_channels_ = 1;
  bool downmix_ = false;
  std::vector<float> mono_;       // scratch, reused across buffers
  std::vector<float> resampled_;  // scratch, reused across buffers
  std::vector<std::int16_t> pending_;
};

// The running capture of one dictation.
// Thread safety: level() from any thread; stop() and destruction from one
// thread at a time.
class AudioCapture {
 public:
  AudioCapture(AudioCapture&&) noexcept = default;
  AudioCapture& operator=(AudioCapture&&) noexcept;
  AudioCapture(const AudioCapture&) = delete;
  // Stops the capture and waits for its thread to release the device.
  ~AudioCapture();

  [[nodiscard]] float level() const { return level_ ? level_->get() : 0.0f; }
  // Closes the stop channel (the capture thread then stops the stream, which
  // ends the chunk channel) and resets the level to 0.0. Does not wait.
  void stop();

 private:
  friend struct CaptureStarter;
  AudioCapture(runtime::Sender<std::monostate> stop_tx, std::shared_ptr<LevelCell> level, std::thread thread)
      : stop_tx_(std::move(stop_tx)), level_(std::move(level)), thread_(std::move(thread)) {}
  void finish();
  runtime::Sender<std::monostate> stop_tx_;
  std::shared_ptr<LevelCell> level_;
  std::thread thread_;
};

struct StartedCapture {
  AudioCapture capture;
  runtime::Receiver<PcmChunk> chunks;
};

// Owns the capture threads of starts that timed out. Such a thread goes on
// until the device opens (or fails), finds its stop channel closed, releases
// the device and ends; finished ones are joined when the next one is taken,
// the rest by join_all() or the destructor.
//
// Thread safety: any thread; join_all() not from a thread it owns.
class LateCaptureThreads {
 public:
  LateCaptureThreads() = default;
  ~LateCaptureThreads() { join_all(); }
  LateCaptureThreads(const LateCaptureThreads&) = delete;
  LateCaptureThreads& operator=(const LateCaptureThreads&) = delete;

  // `done` turns true when the thread's work has ended.
  void adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> done);
  void join_all();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::vector<Entry> entries_;
};

// Opens the default input device on a capture thread of its own and waits at
// most `open_timeout` for it to start. Errors: "No input device available",
// the facility's error text (for a sound server that is down, the whole chain
// of its cause), or "AUDIO_START_TIMEOUT" of kind
// ErrorKind::Timeout: the thread then goes on alone and releases the device
// as soon as it opens, owned by `late` (which must outlive the host's users
// that wait for it), or detached when `late` is null.
[[nodiscard]] Result<StartedCapture> start_audio_capture(std::shared_ptr<AudioHost> host, CaptureConfig config,
                                                         std::chrono::milliseconds open_timeout = kAudioOpenTimeout,
                                                         LateCaptureThreads* late = nullptr);

// Opens and closes the default input device once, so that the sound server
// and its device are awake before the first dictation. Logs its outcome.
void audio_warmup(AudioHost& host);

}  // namespace quor::audio
