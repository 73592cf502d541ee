#pragma once
// Microphone capture for one dictation: the default input device recorded at
// its own rate and channel count, measured for the level meter, converted to
// the program's audio format (mono, 16000 Hz, signed 16-bit little-endian)
// and cut into 20 ms chunks that go over an unbounded channel to the speech
// task. The channel ends when the capture stops; samples that do not fill a
// whole chunk at that point are dropped.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
#include "runtime/oneshot.h"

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

class CaptureThreads;

// The running capture of one dictation.
// Thread safety: level() from any thread; stop() and destruction from one
// thread at a time.
class AudioCapture {
 public:
  AudioCapture(AudioCapture&&) noexcept = default;
  AudioCapture& operator=(AudioCapture&&) noexcept;
  AudioCapture(const AudioCapture&) = delete;
  // Stops the capture and waits until its thread has released the device.
  ~AudioCapture();

  [[nodiscard]] float level() const { return level_ ? level_->get() : 0.0f; }
  // Closes the stop channel (the capture's thread then stops the stream,
  // which ends the chunk channel) and resets the level to 0.0. Does not wait.
  void stop();

 private:
  friend struct CaptureStarter;
  AudioCapture(runtime::Sender<std::monostate> stop_tx, std::shared_ptr<LevelCell> level,
               std::shared_ptr<runtime::OneShot> released)
      : stop_tx_(std::move(stop_tx)), level_(std::move(level)), released_(std::move(released)) {}
  void finish();
  runtime::Sender<std::monostate> stop_tx_;
  std::shared_ptr<LevelCell> level_;
  // Notified once the capture's thread has let the device go and is free
  // for the next capture.
  std::shared_ptr<runtime::OneShot> released_;
};

struct StartedCapture {
  AudioCapture capture;
  runtime::Receiver<PcmChunk> chunks;
};

// The threads that captures run on, started once and kept, so that a
// dictation starts none. A capture holds its thread from opening the device
// until its stop channel has closed and the device is released; then the
// thread waits for the next one. A start never queues behind another
// capture: when every thread is busy (a device that opened too late for its
// start, a capture still releasing its device), one more thread is started,
// and it stays.
//
// Thread safety: any thread. The destructor waits for every capture to end
// and joins the threads: every AudioCapture must be gone by then (a capture
// whose start timed out ends once its device opens or fails), and it must
// not run on one of the threads.
class CaptureThreads {
 public:
  // Starts `count` threads at once.
  explicit CaptureThreads(std::size_t count = 1);
  ~CaptureThreads();
  CaptureThreads(const CaptureThreads&) = delete;
  CaptureThreads& operator=(const CaptureThreads&) = delete;

  // Threads started so far (they never end before the destructor).
  [[nodiscard]] std::size_t thread_count() const;

 private:
  friend Result<StartedCapture> start_audio_capture(std::shared_ptr<AudioHost>, CaptureConfig, CaptureThreads&,
                                                    std::chrono::milliseconds);
  struct Job {
    std::move_only_function<void()> work;
    // Notified after the work has ended and the thread counts as idle again,
    // so a capture that follows finds it free.
    std::shared_ptr<runtime::OneShot> done;
  };
  void run(Job job);
  void start_thread_locked();
  void loop();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // threads not running a capture
  bool stopping_ = false;
};

// Opens the default input device on one of `threads` and waits at most
// `open_timeout` for it to start. Errors: "No input device available", the
// facility's error text (for a sound server that is down, the whole chain of
// its cause), or "AUDIO_START_TIMEOUT" of kind ErrorKind::Timeout: the
// capture then goes on alone on its thread and releases the device as soon
// as it opens.
[[nodiscard]] Result<StartedCapture> start_audio_capture(std::shared_ptr<AudioHost> host, CaptureConfig config,
                                                         CaptureThreads& threads,
                                                         std::chrono::milliseconds open_timeout = kAudioOpenTimeout);

// Opens and closes the default input device once, so that the sound server
// and its device are awake before the first dictation. Logs its outcome.
void audio_warmup(AudioHost& host);

}  // namespace quor::audio
