#pragma once
// Where the speech services are reached.
//
// Test and developer override: QUOR_VARNU_STT_BASE_URL, read once at
// start-up, replaces the base address of both speech services (each keeps its
// own path below it: "/openai/v1/audio/transcriptions" or
// "/v1/audio/transcriptions"), so that the program can be pointed at a local
// OpenAI-compatible server. Only an "http://" or "https://" address counts;
// unset or anything else leaves the services' real addresses.
//
// Thread safety: a pure function of the environment reader.

#include "storage/service_keys.h"
#include "stt/stt_provider.h"

namespace quor::app {

inline constexpr const char* kSttBaseUrlVariable = "QUOR_VARNU_STT_BASE_URL";

[[nodiscard]] stt::SttEndpoints stt_endpoints_from_environment(const EnvReader& env = process_environment());

}  // namespace quor::app
