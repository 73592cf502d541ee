#pragma once
// The audio input facility over PulseAudio (and PipeWire's pulse server):
// the default source, recorded at its own rate and channel count as 32-bit
// float frames, in fragments of about 20 ms so that the first chunk comes
// quickly.
//
// default_input_device() waits at most the connect time-out for each answer
// of the server and names the cause when it cannot give a device.
//
// Thread safety: default_input_device() from any thread. Each device owns its
// own connection and event thread; the stream's callbacks run on that thread.
// A device and its streams must not be destroyed on that thread (that is,
// not from inside a callback).

#include <chrono>
#include <memory>
#include <string>

#include "audio/audio_input.h"

namespace quor::platform::pulse {

class PulseAudioHost final : public audio::AudioHost {
 public:
  explicit PulseAudioHost(std::chrono::milliseconds connect_timeout = std::chrono::seconds(5))
      : connect_timeout_(connect_timeout) {}
  [[nodiscard]] Result<std::unique_ptr<audio::AudioDevice>> default_input_device() override;

 private:
  std::chrono::milliseconds connect_timeout_;
};

}  // namespace quor::platform::pulse
