/*
 * Lets one environment variable replace the base address of both speech services, and keeps the
 * default endpoints when it is unset, empty or not http(s).
 */
#include "app/service_endpoints.h"

#include "core/log.h"

namespace quor::app {

stt::SttEndpoints stt_endpoints_from_environment(const EnvReader& env) {
  stt::SttEndpoints endpoints;
  auto base = env(kSttBaseUrlVariable);
  if (!base || base->empty()) return endpoints;
  std::string url = *base;
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    log::warn("quor_varnu::app", "{} ignored: not an http(s) address", kSttBaseUrlVariable);
    return endpoints;
  }
  while (url.ends_with('/')) url.pop_back();
  log::info("quor_varnu::app", "speech services reached at {} ({})", url, kSttBaseUrlVariable);
  endpoints.groq_base = url;
  endpoints.openai_base = url;
  return endpoints;
}

}  // namespace quor::app
