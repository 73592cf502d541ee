#pragma once
// The chat-model interface of the pipeline: one transcript in, the model's
// polished text out, streamed piece by piece to an optional sink.
//
// Threading: a provider keeps no state between calls; one object may serve
// any number of calls on any threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "net/http_client.h"
#include "storage/dictionary_store.h"
#include "zod_detector/zod_detector.h"

namespace quor::llm {

// How to reach the model (built by the polishing stage).
struct LlmConfig {
  std::string api_key;  // sent as the bearer token
  std::string model;
  std::string base_url;  // requests go to base_url + "/chat/completions"
  double temperature = 0.0;
  std::uint32_t max_tokens = 4096;
};

// What to polish (built by the polishing stage).
struct PolishRequest {
  std::string text;  // the transcript
  std::vector<DictionaryWord> words;
  std::string target_lang;
  std::optional<std::string> selected_text;
  std::optional<std::string> system_prompt;  // replaces the built system prompt when present
  bool translate = false;
  ZodDera app_type = ZodDera::General;
};

// Receives each non-empty piece of answer text, in order, on the thread that
// runs polish().
using LlmChunkSink = std::function<void(std::string_view piece)>;

class LlmProvider {
 public:
  virtual ~LlmProvider() = default;

  // The model's answer. A refused key fails with ErrorKind::Auth and a rate
  // limit with ErrorKind::RateLimited, which the polishing stage reads; the
  // texts begin with a tag for the log: "LLM_ERR[auth]", "LLM_ERR[rate]",
  // "LLM_ERR[http]", "LLM_ERR[empty]". Transport failures carry the HTTP
  // client's error. With a sink the answer is streamed. Blocks for the
  // request (at most 60 s).
  [[nodiscard]] virtual Result<std::string> polish(const LlmConfig& config, const PolishRequest& request,
                                                   const LlmChunkSink& sink) = 0;
  [[nodiscard]] virtual std::string name() const = 0;
};

// The chat-completions client around `client` (a new client when none is
// given; the pipeline always passes its shared one).
[[nodiscard]] std::shared_ptr<LlmProvider> create_llm_provider(std::shared_ptr<net::HttpClient> client = nullptr);

}  // namespace quor::llm
