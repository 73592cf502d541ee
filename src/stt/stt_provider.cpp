/*
 * Turns a provider id into a name, URL and model, and builds a `WhisperCompatProvider` from them.
 */
#include "stt/stt_provider.h"

#include "stt/whisper_compat.h"

namespace quor::stt {

// The base and the path are simply joined, so a base must not end in a slash.
SttProviderInfo stt_provider_info(std::string_view provider, const SttEndpoints& endpoints) {
  if (provider == "openai-whisper")
    return {"OpenAI Whisper", endpoints.openai_base + "/v1/audio/transcriptions", "whisper-1"};
  return {"Groq Whisper", endpoints.groq_base + "/openai/v1/audio/transcriptions", "whisper-large-v3-turbo"};
}

std::unique_ptr<SttProvider> create_stt_provider(std::string_view provider, std::shared_ptr<net::HttpClient> client,
                                                 const SttEndpoints& endpoints) {
  // Without this, the caller would need a client of its own.
  if (!client) client = std::make_shared<net::HttpClient>();
  return std::make_unique<WhisperCompatProvider>(stt_provider_info(provider, endpoints), std::move(client));
}

}  // namespace quor::stt
