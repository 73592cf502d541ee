#pragma once
// The OpenAI chat-completions protocol (Groq, OpenAI and Ollama all speak
// it): messages in, server-sent events or one JSON answer out.
//
// Threading: stateless between calls; any number of concurrent calls.

#include <chrono>
#include <memory>

#include "llm/llm_provider.h"
#include "net/http_client.h"

namespace quor::llm {

class OpenAiProvider final : public LlmProvider {
 public:
  explicit OpenAiProvider(std::shared_ptr<net::HttpClient> client,
                          std::chrono::milliseconds request_timeout = std::chrono::seconds(60));

  [[nodiscard]] Result<std::string> polish(const LlmConfig& config, const PolishRequest& request,
                                           const LlmChunkSink& sink) override;
  [[nodiscard]] std::string name() const override { return "OpenAI"; }

 private:
  std::shared_ptr<net::HttpClient> client_;
  std::chrono::milliseconds timeout_;
};

// The JSON body of a chat-completions request for `request` (the system
// prompt built unless the request brings one).
[[nodiscard]] nlohmann::json chat_request_body(const LlmConfig& config, const PolishRequest& request, bool stream);

}  // namespace quor::llm
