#pragma once
// Default model settings shipped as the resource "config/groq_models.json":
// the default chat model with its address, temperature, answer length and
// fallback models, and a default recognition language. Loaded once per run.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json_record.h"
#include "shared_config/resources.h"

namespace quor {

inline constexpr std::string_view kDefaultModelsResource = "config/groq_models.json";

struct SttDefaults {
  std::string model;             // required
  std::string endpoint;          // required
  std::string default_language;  // required
  double min_audio_seconds = 0.5;

  static constexpr std::string_view kName = "SttDefaults";
  static constexpr std::array<std::string_view, 4> kFields = {"model", "endpoint", "default_language",
                                                              "min_audio_seconds"};
  static void read_fields(json::RecordReader& r, SttDefaults& out);
  friend bool operator==(const SttDefaults&, const SttDefaults&) = default;
};

struct LlmDefaults {
  std::string model;  // required
  std::vector<std::string> fallback_models;
  std::optional<std::string> fallback_model;  // null reads as none
  std::string endpoint;                       // required: the full chat-completions address
  double temperature = 0.0;                   // required
  std::uint32_t max_tokens = 0;               // required

  static constexpr std::string_view kName = "LlmDefaults";
  static constexpr std::array<std::string_view, 6> kFields = {"model",    "fallback_models", "fallback_model",
                                                              "endpoint", "temperature",     "max_tokens"};
  static void read_fields(json::RecordReader& r, LlmDefaults& out);
  friend bool operator==(const LlmDefaults&, const LlmDefaults&) = default;
};

struct DefaultModels {
  SttDefaults stt;                              // required
  LlmDefaults cleanup_llm;                      // required
  std::optional<LlmDefaults> command_mode_llm;  // null reads as none; read and checked, not used

  static constexpr std::string_view kName = "DefaultModels";
  static constexpr std::array<std::string_view, 3> kFields = {"stt", "cleanup_llm", "command_mode_llm"};
  static void read_fields(json::RecordReader& r, DefaultModels& out);
  friend bool operator==(const DefaultModels&, const DefaultModels&) = default;
};

// One JSON value (then only white space) read as DefaultModels.
[[nodiscard]] Result<DefaultModels> parse_default_models(std::string_view text);

// Reads and parses the resource file; on any failure logs the warning
// "default model config unavailable, falling back to in-code defaults: {}"
// (target quor_varnu::shared_config) with the whole error chain, and answers
// none.
[[nodiscard]] std::optional<DefaultModels> load_default_models(const ResourceLocator& locator);

// The run's default model settings: the first call of get() loads the file;
// every later call answers what that load gave, also none, without touching
// the file again. One instance per run, owned by the application state.
//
// Thread safety: any thread; concurrent first callers wait for the one load,
// later calls take no lock.
class DefaultModelsOnce {
 public:
  explicit DefaultModelsOnce(ResourceLocator locator) : locator_(std::move(locator)) {}
  // For tests and callers that already hold the value: never reads a file.
  explicit DefaultModelsOnce(std::optional<DefaultModels> value);

  DefaultModelsOnce(const DefaultModelsOnce&) = delete;
  DefaultModelsOnce& operator=(const DefaultModelsOnce&) = delete;

  [[nodiscard]] const std::optional<DefaultModels>& get();

 private:
  ResourceLocator locator_{{}};
  std::once_flag once_;
  std::optional<DefaultModels> value_;
};

}  // namespace quor
