#pragma once
// Connection pre-warm: at start-up one HEAD request to the speech service and
// one to the chat-model base URL, through the pipeline's shared HTTP client,
// so the first dictation finds the name looked up and a TLS connection open
// in that client's pool. Answers and errors are of no interest.
//
// Thread safety: runs on any thread next to dictations; the client is shared
// and safe for concurrent use.

#include <chrono>

#include "net/http_client.h"
#include "runtime/cancel_token.h"
#include "storage/zod_config.h"
#include "stt/stt_provider.h"

namespace quor::pipeline {

// Sends the pre-warm requests for `settings` through `client` (it must be the
// pipeline's own client: only its pool keeps the connections) and returns
// when both have ended, after at most `timeout` each, or at once when
// `cancel` is cancelled (the program quits). Sends no key. Logs at DEBUG only.
void prewarm_connections(net::HttpClient& client, const ZodConfig& settings, const stt::SttEndpoints& endpoints = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(5), CancelToken cancel = {});

}  // namespace quor::pipeline
