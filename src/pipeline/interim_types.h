#pragma once
// Stand-ins for types that other modules are about to provide; each is
// replaced by the real header as soon as it lands.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace quor {

struct SttSessionConfig {
  std::string api_key;
  std::optional<std::string> language;
  std::optional<std::string> prompt;
  std::uint32_t sample_rate = 16000;
};

struct SttEvent {
  enum class Kind { Partial, Final, SpeechStarted, SpeechEnded, Error };
  Kind kind;
  std::string text;
};

using ChunkProgressFn = std::function<void(std::uint32_t current, std::uint32_t total)>;

class SttProvider {
 public:
  virtual ~SttProvider() = default;
  [[nodiscard]] virtual Status connect(const SttSessionConfig& config) = 0;
  [[nodiscard]] virtual Status send_audio(const std::vector<std::uint8_t>& pcm) = 0;
  [[nodiscard]] virtual Result<std::optional<SttEvent>> receive() = 0;
  [[nodiscard]] virtual Result<std::optional<std::string>> disconnect(const ChunkProgressFn& progress) = 0;
  [[nodiscard]] virtual std::string name() const = 0;
};

}  // namespace quor
