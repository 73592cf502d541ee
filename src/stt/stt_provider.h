#pragma once
// The speech-recognition interface of the pipeline and its provider table.
//
// Threading: one SttProvider belongs to one dictation's speech task and is
// used by one thread at a time; it needs no lock. The HTTP client it holds is
// shared and safe for concurrent use.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "net/http_client.h"
#include "runtime/cancel_token.h"

namespace quor::stt {

// What connect() receives; the provider keeps its own copy.
struct SttSessionConfig {
  std::string api_key;                  // sent as a bearer token
  std::optional<std::string> language;  // absent for automatic detection ("multi")
  std::optional<std::string> prompt;    // the vocabulary prompt; absent without terms
  std::uint32_t sample_rate = 16000;    // of the PCM that send_audio() receives
  std::optional<CancelToken> cancel{};  // stops the uploads of this session when cancelled
};

// Events a provider may deliver through receive(). The buffering providers
// of this program deliver none; the speech task ignores the speech markers.
namespace event {
struct Partial {
  std::string text;
};
struct Final {
  std::string text;
};
struct SpeechStarted {};
struct SpeechEnded {};
struct Error {
  std::string message;
};
}  // namespace event
using SttEvent = std::variant<event::Partial, event::Final, event::SpeechStarted, event::SpeechEnded, event::Error>;

// The payload of "stt:chunk_progress".
struct ChunkProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  [[nodiscard]] nlohmann::json to_json() const { return {{"current", current}, {"total", total}}; }
};

// Called by disconnect() with (chunks done, chunk count).
using ProgressCallback = std::function<void(std::uint32_t current, std::uint32_t total)>;

class SttProvider {
 public:
  virtual ~SttProvider() = default;

  // Fails when the key is empty; otherwise stores the configuration and
  // starts a new, empty recording.
  [[nodiscard]] virtual Status connect(const SttSessionConfig& config) = 0;
  // Buffers signed 16-bit little-endian mono PCM at the configured rate.
  [[nodiscard]] virtual Status send_audio(std::span<const std::uint8_t> pcm) = 0;
  // The next event, if any; never waits.
  [[nodiscard]] virtual Result<std::optional<SttEvent>> receive() = 0;
  // Uploads what was buffered and answers the transcript, or nothing when
  // there is nothing to report. Blocks for the uploads (at most 120 s each).
  [[nodiscard]] virtual Result<std::optional<std::string>> disconnect(const ProgressCallback& progress) = 0;
  [[nodiscard]] virtual std::string name() const = 0;
};

// Where the services live. Tests point these at local servers.
struct SttEndpoints {
  std::string groq_base = "https://api.groq.com";
  std::string openai_base = "https://api.openai.com";
};

// One row of the provider table.
struct SttProviderInfo {
  std::string name;      // "Groq Whisper" or "OpenAI Whisper"
  std::string endpoint;  // the full transcription URL
  std::string model;
};

// Exactly "openai-whisper" selects OpenAI; every other value selects Groq.
[[nodiscard]] SttProviderInfo stt_provider_info(std::string_view provider, const SttEndpoints& endpoints = {});

// A new, unconnected provider for `provider`, using `client` (a new client
// when none is given). Never fails.
[[nodiscard]] std::unique_ptr<SttProvider> create_stt_provider(std::string_view provider,
                                                               std::shared_ptr<net::HttpClient> client = nullptr,
                                                               const SttEndpoints& endpoints = {});

}  // namespace quor::stt
