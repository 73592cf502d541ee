/*
 * Opens connections ahead of use by sending up to two HEAD requests, one after the other, and
 * discarding their results. The chat-model request depends on a recognised speech provider, on
 * polishing being enabled and on no cancellation by then.
 */
#include "pipeline/prewarm.h"

#include "core/log.h"

namespace quor::pipeline {

namespace {
constexpr std::string_view kLog = "quor_varnu::pipeline::prewarm";
}  // namespace

void prewarm_connections(net::HttpClient& client, const ZodConfig& settings, const stt::SttEndpoints& endpoints,
                         std::chrono::milliseconds timeout, CancelToken cancel) {
  // An unknown provider name ends the whole function, so the chat-model host is not contacted
  // either.
  if (settings.stt_provider != "openai-whisper" && settings.stt_provider != "groq-whisper") {
    log::debug(kLog, "Unknown STT provider '{}', skipping pre-warm", settings.stt_provider);
    return;
  }
  const std::string stt_url = stt::stt_provider_info(settings.stt_provider, endpoints).endpoint;
  log::debug(kLog, "Pre-warming HTTP connection to {}", stt_url);
  (void)client.send(net::Request::head(stt_url).timeout(timeout).cancel_token(cancel));
  // Logged whatever the request returned, failures included.
  log::debug(kLog, "STT connection pre-warm complete");

  if (!settings.polish_enabled || cancel.is_cancelled()) return;
  log::debug(kLog, "Pre-warming LLM connection to {}", settings.llm_base_url);
  (void)client.send(net::Request::head(settings.llm_base_url).timeout(timeout).cancel_token(cancel));
  log::debug(kLog, "LLM connection pre-warm complete");
}

}  // namespace quor::pipeline
