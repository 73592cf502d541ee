/*
 * Stands in for a speech service whose answer is fixed in advance and does not depend on the
 * audio. A session runs through connect(), send_audio() and disconnect(), and the accessors return
 * copies under the same mutex, so a test can look at any point.
 */
#pragma once
// A scripted SttProvider: records the configuration and the audio it gets,
// answers disconnect() with the scripted transcript or error, reporting the
// scripted number of chunks through the progress callback.

#include <mutex>
#include <string>
#include <vector>

#include "stt/stt_provider.h"

namespace quor::test {

class FakeSttProvider final : public stt::SttProvider {
 public:
  struct Script {
    Result<std::optional<std::string>> transcript = std::optional<std::string>("hello world");
    std::uint32_t chunks = 1;
    std::optional<std::string> connect_error;
    std::optional<std::string> send_error;
  };

  explicit FakeSttProvider(Script script = {}, std::string name = "Groq Whisper")
      : script_(std::move(script)), name_(std::move(name)) {}

  Status connect(const stt::SttSessionConfig& config) override {
    std::lock_guard lock(mu_);
    // A failed connect leaves the previous configuration and audio in place; a successful one
    // starts with an empty buffer.
    if (script_.connect_error) return fail(*script_.connect_error);
    config_ = config;
    audio_.clear();
    return {};
  }
  Status send_audio(std::span<const std::uint8_t> pcm) override {
    std::lock_guard lock(mu_);
    if (script_.send_error) return fail(*script_.send_error);
    audio_.insert(audio_.end(), pcm.begin(), pcm.end());
    return {};
  }
  Result<std::optional<stt::SttEvent>> receive() override { return std::optional<stt::SttEvent>(); }
  Result<std::optional<std::string>> disconnect(const stt::ProgressCallback& progress) override {
    Script script;
    {
      std::lock_guard lock(mu_);
      ++disconnects_;
      // Copied so that the progress callback runs without the lock and may call the accessors.
      script = script_;
    }
    if (progress)
      for (std::uint32_t i = 0; i <= script.chunks; ++i) progress(i, script.chunks);
    return script.transcript;
  }
  std::string name() const override { return name_; }

  std::optional<stt::SttSessionConfig> config() const {
    std::lock_guard lock(mu_);
    return config_;
  }
  std::vector<std::uint8_t> audio() const {
    std::lock_guard lock(mu_);
    return audio_;
  }
  int disconnects() const {
    std::lock_guard lock(mu_);
    return disconnects_;
  }

 private:
  mutable std::mutex mu_;
  Script script_;
  std::string name_;
  std::optional<stt::SttSessionConfig> config_;
  std::vector<std::uint8_t> audio_;
  int disconnects_ = 0;
};

}  // namespace quor::test
