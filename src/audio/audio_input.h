#pragma once
// The audio input facility that capture reads: a host with a default input
// device, the device's default configuration, and a callback-driven input
// stream of interleaved 32-bit float frames. The Linux implementation lives in
// platform/linux/pulse/; tests use a fake.
//
// Thread safety: an AudioHost may be used from any thread. A device and a
// stream are used by one thread at a time. The data and error callbacks run
// on the facility's own thread; once a stream is destroyed, none of its
// callbacks runs any more.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quor::audio {

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I8" ... "F64": the short capital name used in log lines.
std::string_view sample_format_name(SampleFormat format);

struct InputConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat sample_format = SampleFormat::F32;
};

// Receives one buffer of interleaved samples.
using AudioDataCallback = std::function<void(std::span<const float> samples)>;
// Receives a stream error; the stream goes on.
using AudioErrorCallback = std::function<void(const std::string& error)>;

class AudioStream {
 public:
  // Stops the stream; no callback runs after the destructor returns.
  virtual ~AudioStream() = default;
  [[nodiscard]] virtual Status play() = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  [[nodiscard]] virtual Result<std::string> name() = 0;
  [[nodiscard]] virtual Result<InputConfig> default_input_config() = 0;
  // A stream at the configuration's rate and channel count delivering 32-bit
  // float samples, with the facility's default buffer size.
  [[nodiscard]] virtual Result<std::unique_ptr<AudioStream>> build_input_stream(const InputConfig& config,
                                                                                AudioDataCallback on_data,
                                                                                AudioErrorCallback on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The default input device. Fails with ErrorKind::NotFound and the text
  // "No input device available" when there is none; a sound server that is
  // down or does not answer fails with its own cause (ErrorKind::Timeout
  // when it did not answer in time).
  [[nodiscard]] virtual Result<std::unique_ptr<AudioDevice>> default_input_device() = 0;
};

}  // namespace quor::audio
