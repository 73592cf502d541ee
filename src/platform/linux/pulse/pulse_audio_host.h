#pragma once
// The audio input facility over PulseAudio (and PipeWire's pulse server):
// the default source, recorded at its own rate and channel count as 32-bit
// float frames, in fragments of about 20 ms so that the first chunk comes
// quickly.
//
// The host keeps one connection to the server, with its event thread, from
// the first call on and reuses it for every device, so a dictation starts no
// thread; a connection the server has dropped is replaced at the next call.
// default_input_device() waits at most the connect time-out for each answer
// of the server and names the cause when it cannot give a device.
//
// Thread safety: default_input_device() from any thread. The stream's
// callbacks run on the connection's event thread. A device and its streams
// must not be destroyed on that thread (that is, not from inside a
// callback), nor the host.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "audio/audio_input.h"

namespace quor::platform::pulse {

class PulseConnection;

class PulseAudioHost final : public audio::AudioHost {
 public:
  explicit PulseAudioHost(std::chrono::milliseconds connect_timeout = std::chrono::seconds(5))
      : connect_timeout_(connect_timeout) {}
  ~PulseAudioHost() override;
  PulseAudioHost(const PulseAudioHost&) = delete;
  PulseAudioHost& operator=(const PulseAudioHost&) = delete;

  [[nodiscard]] Result<std::unique_ptr<audio::AudioDevice>> default_input_device() override;

 private:
  // The kept connection, or a new one when there is none or it has failed.
  [[nodiscard]] Result<std::shared_ptr<PulseConnection>> connection();

  std::chrono::milliseconds connect_timeout_;
  std::mutex mu_;  // guards conn_; held while a connection opens
  std::shared_ptr<PulseConnection> conn_;
};

}  // namespace quor::platform::pulse
