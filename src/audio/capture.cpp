#include "audio/capture.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"

namespace quor::audio {

namespace {
constexpr const char* kTarget = "quor_varnu::audio";
// Guard of the data model: converted samples beyond this are dropped. With
// chunks sent after every buffer the list never comes near it.
constexpr std::size_t kPendingCap = 0x3FFFFFF;
}  // namespace

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8: return "I8";
    case SampleFormat::I16: return "I16";
    case SampleFormat::I32: return "I32";
    case SampleFormat::I64: return "I64";
    case SampleFormat::U8: return "U8";
    case SampleFormat::U16: return "U16";
    case SampleFormat::U32: return "U32";
    case SampleFormat::U64: return "U64";
    case SampleFormat::F32: return "F32";
    case SampleFormat::F64: return "F64";
  }
  return "F32";
}

std::optional<float> measure_level(std::span<const float> samples) {
  if (samples.empty()) return std::nullopt;
  float sum = -0.0f;
  for (float s : samples) sum += s * s;
  float rms = std::sqrt(sum / static_cast<float>(samples.size()));
  if (std::isnan(rms)) return 1.0f;
  return std::min(rms, 1.0f);
}

std::int16_t to_pcm16(float value) {
  if (std::isnan(value)) return 0;
  float scaled = std::clamp(value * 32767.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(scaled);  // truncates toward zero
}

Result<CaptureConverter> CaptureConverter::create(std::uint32_t device_rate, std::uint16_t device_channels,
                                                  const CaptureConfig& target, std::shared_ptr<LevelCell> level,
                                                  runtime::Sender<PcmChunk> chunks) {
  if (device_rate == 0 || device_channels == 0) return fail("invalid device audio format");
  if (target.chunk_samples() == 0) return fail("invalid capture chunk size");
  CaptureConverter c;
  c.level_ = std::move(level);
  c.chunks_ = std::move(chunks);
  c.chunk_samples_ = target.chunk_samples();
  c.device_channels_ = device_channels;
  c.downmix_ = device_channels > target.channels && device_channels >= 2;
  if (device_rate != target.sample_rate) {
    auto r = Resampler::create(device_rate, target.sample_rate);
    if (!r) return fail(r.error());
    c.resampler_.emplace(std::move(*r));
  }
  c.pending_.reserve(c.chunk_samples_);
  return c;
}

void CaptureConverter::on_audio_data(std::span<const float> samples) {
  if (auto level = measure_level(samples); level && level_) level_->set(*level);

  std::span<const float> mono = samples;
  if (downmix_) {
    mono_.clear();
    const std::size_t ch = device_channels_;
    const float divisor = static_cast<float>(ch);
    for (std::size_t i = 0; i < samples.size(); i += ch) {
      // A last partial frame is averaged over the full channel count.
      float sum = -0.0f;
      for (std::size_t k = i; k < std::min(i + ch, samples.size()); ++k) sum += samples[k];
      mono_.push_back(sum / divisor);
    }
    mono = mono_;
  }

  std::span<const float> converted = mono;
  if (resampler_) {
    resampled_.clear();
    resampler_->process(mono, resampled_);
    converted = resampled_;
  }

  for (float v : converted) {
    if (pending_.size() > kPendingCap) break;
    pending_.push_back(to_pcm16(v));
  }

  std::size_t offset = 0;
  while (pending_.size() - offset >= chunk_samples_) {
    PcmChunk chunk(chunk_samples_ * 2);
    for (std::size_t i = 0; i < chunk_samples_; ++i) {
      auto u = static_cast<std::uint16_t>(pending_[offset + i]);
      chunk[2 * i] = static_cast<std::uint8_t>(u & 0xff);
      chunk[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    offset += chunk_samples_;
    chunks_.send(std::move(chunk));  // a gone receiver drops it
  }
  if (offset) pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
}

AudioCapture& AudioCapture::operator=(AudioCapture&& other) noexcept {
  if (this != &other) {
    finish();
    stop_tx_ = std::move(other.stop_tx_);
    level_ = std::move(other.level_);
    released_ = std::move(other.released_);
  }
  return *this;
}

AudioCapture::~AudioCapture() {
  finish();
}

void AudioCapture::stop() {
  stop_tx_.close();
  if (level_) level_->set(0.0f);
}

void AudioCapture::finish() {
  stop();
  if (released_) {
    released_->wait();
    released_.reset();
  }
}

namespace {

void capture_thread_main(std::shared_ptr<AudioHost> host, CaptureConfig config, runtime::Sender<PcmChunk> chunk_tx,
                         runtime::Receiver<std::monostate> stop_rx,
                         runtime::Sender<std::optional<std::string>> ready_tx, std::shared_ptr<LevelCell> level) {
  auto report_error = [&](const std::string& text) {
    log::error(kTarget, "Audio capture thread error: {}", text);
    ready_tx.send(text);  // dropped when nobody waits any more
  };

  auto opened = host->default_input_device();
  // The whole chain: "cannot reach the sound server: Connection refused"
  // tells the user more than its first part.
  if (!opened) return report_error(opened.error().chain());
  auto device = std::move(*opened);
  auto name = device->name();
  log::info(kTarget, "Using input device: {}",
            name ? fmt::format("Ok(\"{}\")", *name) : fmt::format("Err({})", name.error().what()));

  auto device_config = device->default_input_config();
  if (!device_config) return report_error(device_config.error().what());
  log::info(kTarget, "Device default config: {}Hz, {} channels, format: {}", device_config->sample_rate,
            device_config->channels, sample_format_name(device_config->sample_format));

  auto converter =
      CaptureConverter::create(device_config->sample_rate, device_config->channels, config, level, std::move(chunk_tx));
  if (!converter) return report_error(converter.error().what());
  auto state = std::make_shared<CaptureConverter>(std::move(*converter));

  auto stream = device->build_input_stream(
      *device_config, [state](std::span<const float> samples) { state->on_audio_data(samples); },
      [](const std::string& error) { log::error(kTarget, "Audio capture error: {}", error); });
  if (!stream) return report_error(stream.error().what());
  if (auto played = (*stream)->play(); !played) {
    stream->reset();
    return report_error(played.error().what());
  }
  log::info(kTarget, "Audio capture started (device: {}Hz {}ch -> target: {}Hz {}ch)", device_config->sample_rate,
            device_config->channels, config.sample_rate, config.channels);

  ready_tx.send(std::nullopt);  // success
  ready_tx.close();

  stop_rx.wait_closed();

  // No callback runs once the stream is gone; then the converter (and with it
  // the chunk sender) can go, which ends the chunk channel even if the
  // facility kept its copy of the callback.
  stream->reset();
  state->close();
  state.reset();
  log::info(kTarget, "Audio capture stopped");
}

}  // namespace

struct CaptureStarter {
  static AudioCapture make(runtime::Sender<std::monostate> stop_tx, std::shared_ptr<LevelCell> level,
                           std::shared_ptr<runtime::OneShot> released) {
    return AudioCapture(std::move(stop_tx), std::move(level), std::move(released));
  }
};

CaptureThreads::CaptureThreads(std::size_t count) {
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i < count; ++i) start_thread_locked();
}

CaptureThreads::~CaptureThreads() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // A start that races with the destructor may still add a thread: join
  // until none is left. The threads run what was queued before they end.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
  }
}

std::size_t CaptureThreads::thread_count() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

void CaptureThreads::run(Job job) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(job));
    // Every queued capture has an idle thread to take it: none waits for
    // another capture's recording to end.
    if (idle_ < queue_.size()) start_thread_locked();
  }
  cv_.notify_one();
}

void CaptureThreads::start_thread_locked() {
  ++idle_;  // counted from now, so run() never starts a second one for the same capture
  threads_.emplace_back([this] {
    pthread_setname_np(pthread_self(), "quor-capture");
    loop();
  });
}

void CaptureThreads::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and no capture left to run
    --idle_;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job.work();
    job.work = nullptr;  // the capture's own state goes before the thread is free again
    lock.lock();
    ++idle_;
    lock.unlock();
    if (job.done) job.done->notify();
    job.done.reset();
    lock.lock();
  }
}

Result<StartedCapture> start_audio_capture(std::shared_ptr<AudioHost> host, CaptureConfig config,
                                           CaptureThreads& threads, std::chrono::milliseconds open_timeout) {
  auto [chunk_tx, chunk_rx] = runtime::channel<PcmChunk>();
  auto [stop_tx, stop_rx] = runtime::channel<std::monostate>();
  // The ready channel carries the error text, or nothing on success.
  auto [ready_tx, ready_rx] = runtime::channel<std::optional<std::string>>();
  auto level = std::make_shared<LevelCell>();
  auto released = std::make_shared<runtime::OneShot>();

  // Everything of this capture travels with its job: a capture that ends
  // late touches only its own channels and level.
  threads.run({[host = std::move(host), config, chunk_tx = std::move(chunk_tx), stop_rx = std::move(stop_rx),
                ready_tx = std::move(ready_tx), level]() mutable {
                 capture_thread_main(std::move(host), config, std::move(chunk_tx), std::move(stop_rx),
                                     std::move(ready_tx), std::move(level));
               },
               released});

  auto ready = ready_rx.recv_for(open_timeout);
  if (!ready) {
    log::error(kTarget, "Audio device did not open within {}s",
               std::chrono::duration_cast<std::chrono::seconds>(open_timeout).count());
    // The capture finds the stop channel closed once the device opens, and
    // releases it at once; its thread is then free again.
    stop_tx.close();
    return fail(ErrorKind::Timeout, "AUDIO_START_TIMEOUT");
  }
  if (*ready) {
    released->wait();  // it ends right after reporting
    return fail(**ready);
  }
  return StartedCapture{CaptureStarter::make(std::move(stop_tx), std::move(level), std::move(released)),
                        std::move(chunk_rx)};
}

void audio_warmup(AudioHost& host) {
  auto started = std::chrono::steady_clock::now();
  auto opened = host.default_input_device();
  if (!opened) {
    if (opened.error().kind() == ErrorKind::NotFound) {
      log::debug(kTarget, "Audio warm-up skipped: no input device");
    } else {
      log::warn(kTarget, "Audio warm-up skipped: {}", opened.error().chain());
    }
    return;
  }
  auto device = std::move(*opened);
  auto config = device->default_input_config();
  if (!config) {
    log::debug(kTarget, "Audio warm-up skipped: no default input config");
    return;
  }
  auto stream = device->build_input_stream(
      *config, [](std::span<const float>) {}, [](const std::string&) {});
  if (!stream) {
    log::warn(kTarget, "Audio device warm-up failed: {}", stream.error().what());
    return;
  }
  (void)(*stream)->play();
  stream->reset();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  log::info(kTarget, "Audio device warm-up done in {}ms", ms);
}

}  // namespace quor::audio
