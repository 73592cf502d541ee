#pragma once
// The page's commands that reach the network: the service connection tests
// and benchmarks, the chat model list, promotions and feedback.
//
// Each call builds its own HttpClient for its request(s), so nothing is shared
// with the pipeline and no connection outlives the call. TLS verification is
// always on, and the client never carries Authorization to another host on a
// redirect (net/http_client.h). No lock is held by any of these commands.
//
// Every address and time-out comes in through NetworkCommandDeps (the
// program's objects, command_context.h) and NetworkOptions (the maker's
// services and the time-outs), so tests point the commands at local servers
// and never wait for real seconds. Every request takes the deps' shutdown
// token, so shutting down never waits for a network time-out.
//
// Thread safety: the command bodies run on the task pool and may overlap;
// they share only the immutable deps.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_context.h"
#include "commands/dispatch.h"
#include "core/error.h"
#include "net/http_client.h"
#include "promo/promo.h"
#include "runtime/clock.h"

namespace quor::commands {

struct NetworkTimeouts {
  std::chrono::milliseconds service_test{15000};  // the two tests and two benchmarks
  std::chrono::milliseconds model_list{10000};
  std::chrono::milliseconds promo_fetch{5000};  // per download
  std::chrono::milliseconds feedback{20000};
};

// The maker's services as this build was configured (CMake cache variables
// QUOR_PROMO_HOST and QUOR_FEEDBACK_HOST); each is empty when its host was
// not set.
struct MakerServices {
  std::string promo_origin;       // "https://<host>"
  std::string feedback_endpoint;  // "https://<host>/feedback"
};
[[nodiscard]] MakerServices configured_maker_services();

// Where the maker's services are and how long requests may take. The
// defaults are the build's settings and the program's time-outs; tests
// replace them.
struct NetworkOptions {
  // The maker's site without a trailing slash; empty: get_promo answers an
  // empty list without any request.
  std::string promo_origin = configured_maker_services().promo_origin;
  // The full feedback address; empty: send_feedback fails.
  std::string feedback_endpoint = configured_maker_services().feedback_endpoint;
  NetworkTimeouts timeouts;
  // Measures the benchmarks; must outlive the dispatcher.
  const runtime::Clock* clock = &runtime::steady_clock();
};

// Adds test_stt_connection, test_llm_connection, bench_stt_connection,
// bench_llm_connection, fetch_llm_models, get_promo and send_feedback with
// the command table's modes. `deps` is copied; the objects it refers to must
// outlive the dispatcher.
void add_network_commands(Dispatcher& dispatcher, const NetworkCommandDeps& deps);
void add_network_commands(Dispatcher& dispatcher, const NetworkCommandDeps& deps, NetworkOptions options);

// The bodies of the commands below receive both.
struct NetworkContext {
  const NetworkCommandDeps& deps;
  const NetworkOptions& options;
};

// The command bodies, callable on their own. Each fails with the text the
// page shows.

// Whether the speech service accepts the key: false without a request when
// either text is empty; fails for a provider other than "groq-whisper" or
// "openai-whisper" and when no answer arrives.
[[nodiscard]] Result<bool> test_stt_connection(const NetworkContext& cx, std::string_view api_key,
                                               std::string_view provider);
// Milliseconds from sending 0.1 s of silence to the answer's head.
[[nodiscard]] Result<std::uint32_t> bench_stt_connection(const NetworkContext& cx, std::string_view api_key,
                                                         std::string_view provider);
[[nodiscard]] Result<bool> test_llm_connection(const NetworkContext& cx, std::string_view api_key,
                                               std::string_view provider, std::string_view base_url,
                                               std::string_view model);
[[nodiscard]] Result<std::uint32_t> bench_llm_connection(const NetworkContext& cx, std::string_view api_key,
                                                         std::string_view provider, std::string_view base_url,
                                                         std::string_view model);
// The model names the endpoint lists, sorted bytewise.
[[nodiscard]] Result<std::vector<std::string>> fetch_llm_models(const NetworkContext& cx, std::string_view api_key,
                                                                std::string_view base_url);
[[nodiscard]] Status send_feedback(const NetworkContext& cx, std::string_view message, std::string_view zod_version);
// The promotions for one page place, as the page's JSON array.
[[nodiscard]] Result<Json> get_promo(const NetworkContext& cx, std::string_view placement);

// A chat-model base address as the user typed it, checked: trimmed of white
// space; refused with "Invalid base URL: ..." when it is not an absolute URL,
// holds a blank or a control character, or has a query or a fragment; refused
// with "Base URL must use http or https scheme" for any other scheme. Gives
// the trimmed text without its trailing slashes, to which the endpoint's path
// is appended.
[[nodiscard]] Result<std::string> check_base_url(std::string_view base_url);

// The answer's model names: the "id" of each object in "data" when "data" is
// an array, else the "name" of each object in "models"; sorted bytewise.
[[nodiscard]] std::vector<std::string> collect_model_names(const Json& answer);

// What feedback reports about the platform: "Desktop linux" and the
// processor architecture the program was built for ("x86_64", "aarch64", ...).
[[nodiscard]] std::string_view feedback_platform();
[[nodiscard]] std::string_view feedback_device();

}  // namespace quor::commands
