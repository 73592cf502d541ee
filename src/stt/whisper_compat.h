#pragma once
// Speech recognition through a service that speaks the OpenAI transcription
// protocol, in buffering mode: the whole recording is kept in memory and
// uploaded as WAV files when the dictation ends, one request per 16 MiB of
// PCM, one after another; the answer is cleaned of known hallucinations and
// of echoes of the vocabulary prompt.
//
// Threading: one object per dictation, used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "stt/stt_provider.h"

namespace quor::stt {

struct WhisperLimits {
  std::size_t max_buffer_bytes = 134'217'728;  // 128 MiB, about 66 minutes at 16 kHz
  std::size_t chunk_bytes = 16'777'216;        // PCM per uploaded file
  double min_seconds = 0.5;                    // shorter clips are not sent
  std::chrono::milliseconds request_timeout{120'000};
};

class WhisperCompatProvider final : public SttProvider {
 public:
  WhisperCompatProvider(SttProviderInfo info, std::shared_ptr<net::HttpClient> client,
                        std::vector<std::pair<std::string, std::string>> extra_fields = {}, WhisperLimits limits = {});

  [[nodiscard]] Status connect(const SttSessionConfig& config) override;
  [[nodiscard]] Status send_audio(std::span<const std::uint8_t> pcm) override;
  [[nodiscard]] Result<std::optional<SttEvent>> receive() override;
  [[nodiscard]] Result<std::optional<std::string>> disconnect(const ProgressCallback& progress) override;
  [[nodiscard]] std::string name() const override { return info_.name; }

  [[nodiscard]] std::size_t buffered_bytes() const { return buffer_.size(); }

 private:
  [[nodiscard]] Result<std::string> transcribe_chunk(std::span<const std::uint8_t> pcm, const SttSessionConfig& config);

  SttProviderInfo info_;
  std::vector<std::pair<std::string, std::string>> extra_fields_;
  std::shared_ptr<net::HttpClient> client_;
  WhisperLimits limits_;
  std::optional<SttSessionConfig> config_;  // set by connect()
  std::vector<std::uint8_t> buffer_;
};

// True when every transcript word is a prompt word and more than half of the
// prompt's words (counted with repeats) occur in the transcript: the service
// read the vocabulary prompt back instead of hearing speech.
[[nodiscard]] bool is_prompt_echo(std::string_view transcript, std::string_view prompt);

// The text between double quotes with quotes, backslashes and control
// characters escaped, for log lines.
[[nodiscard]] std::string debug_quoted(std::string_view text);

}  // namespace quor::stt
