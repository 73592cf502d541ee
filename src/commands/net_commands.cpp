/*
 * Probes speech and chat providers with small HTTP requests, fetches a provider's model list and
 * posts feedback, then registers these as commands. with_texts reads an invocation's text
 * arguments and passes them with a NetworkContext to a plain function, whose typed result becomes
 * JSON. The tests and benchmarks share the request builders and send_for_head; a test turns the
 * status into true or false, a benchmark turns the arrival time into milliseconds. A base URL from
 * the page goes through check_base_url before an endpoint path is appended to it.
 */
#include "commands/net_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

#include "audio/wav.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "core/json_record.h"
#include "core/unicode.h"
#include "net/status.h"

namespace quor::commands {

namespace {

using Clock = std::chrono::steady_clock;

// The model list is small (a few hundred names at most); a body past this is
// not a model list, and is not held in memory.
constexpr std::size_t kModelListMaxBytes = 4 * 1024 * 1024;

constexpr std::uint32_t kTestSampleRate = 16000;
// 16000 samples a second times 2 bytes times 0.1 s gives 3200; a change of the sample rate changes
// the duration unless this follows.
constexpr std::size_t kTestPcmBytes = 3200;  // 0.1 s of silent 16-bit mono audio

bool is_space_or_control(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || unicode::is_white_space(cp);
}

bool ascii_alpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that may never stand in a host name.
bool forbidden_host_char(char c) {
  // The cast to unsigned char matters where char is signed: bytes of non-ASCII letters would
  // otherwise be negative, fall under the 0x20 test and be refused. As written they pass, so host
  // names in other scripts are accepted.
  static constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
  return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || kForbidden.find(c) != std::string_view::npos;
}

Status check_port(std::string_view port) {
  if (port.empty()) return {};
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ascii_digit)) return fail("invalid port number");
  if (std::stoul(std::string(port)) > 65535) return fail("invalid port number");
  return {};
}

// Checks the authority of an http(s) URL: [userinfo@]host[:port].
Status check_authority(std::string_view authority) {
  // The last "@" ends the userinfo, so "a@b@host:80" leaves "host:80" to be checked.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled first because the colons inside an IPv6 address would otherwise be taken
  // for the start of a port. "[::1]:8080" gives the host "[::1]" and the port "8080"; text after
  // the bracket that does not begin with a colon is refused.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("invalid IPv6 address");
    const std::string_view inside = authority.substr(1, close - 1);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
          return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        }))
      return fail("invalid IPv6 address");
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return fail("invalid IPv6 address");
      port = rest.substr(1);
    }
  } else {
    // Splitting at the first colon leaves any further colon in the port, where the digit check
    // refuses it: "host:80:90" gives the port "80:90".
    if (auto colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (std::any_of(host.begin(), host.end(), forbidden_host_char)) return fail("invalid domain character");
  }
  // Catches an authority such as ":8080" or "user@", where nothing is left for the host.
  if (host.empty()) return fail("empty host");
  return check_port(port);
}

// Whole milliseconds, cut (not rounded): 1.2345 s is 1234.
std::uint32_t whole_millis(Clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (ms < 0) return 0;
  // The cap is applied in the wider type before the cast; casting first would wrap a very long
  // time round to a small number.
  return static_cast<std::uint32_t>(std::min<long long>(ms, std::numeric_limits<std::uint32_t>::max()));
}

// Sends the request and reads only the answer's head: a 2xx body is dropped
// at its first piece. Gives the status, and when the head arrived by the
// clock (the first body piece, or the end of an answer without one).
struct Head {
  int status = 0;
  Clock::time_point at;
};
Result<Head> send_for_head(net::HttpClient& client, const net::Request& request, const runtime::Clock& clock) {
  std::optional<Clock::time_point> first_piece;
  // Returning false stops the transfer after one piece, so the callback sets the time once.
  // Callers count on a transfer stopped this way still coming back as a response with its status,
  // not as an error.
  auto response = client.send_streaming(request, [&](std::string_view) {
    first_piece = clock.now();
    return false;
  });
  const Clock::time_point at = first_piece ? *first_piece : clock.now();
  if (!response) return fail(response.error());
  return Head{response->status, at};
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

std::string http_status_error(int status) {
  return fmt::format("HTTP {}", net::status_text(status));
}

// The speech request of both speech commands, for a provider already known.
net::Request stt_request(const NetworkContext& cx, const stt::SttProviderInfo& info, std::string_view api_key) {
  // Zero bytes are zero samples, which is silence in 16-bit PCM. The form part is given its own
  // string built from the encoded bytes, so it does not depend on this buffer after the return.
  const std::string pcm(kTestPcmBytes, '\0');
  const auto wav =
      audio::encode_wav(std::span(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size()), kTestSampleRate);
  return net::Request::post(info.endpoint)
      .bearer_auth(api_key)
      .multipart({net::FormPart::text("model", info.model),
                  net::FormPart::file("file", std::string(wav.begin(), wav.end()), "test.wav", "audio/wav")})
      .timeout(cx.options.timeouts.service_test)
      .cancel_token(cx.deps.shutdown);
}

// The name is compared here first, so an unknown provider gets this error text and never reaches
// the endpoint lookup.
Result<stt::SttProviderInfo> known_stt_provider(const NetworkContext& cx, std::string_view provider) {
  if (provider != "groq-whisper" && provider != "openai-whisper")
    return fail(fmt::format("Unknown STT provider: {}", provider));
  return stt::stt_provider_info(provider, cx.deps.stt_endpoints);
}

// The chat request of both chat commands: at most one token for "hi".
net::Request chat_request(const NetworkContext& cx, const std::string& base, std::string_view api_key,
                          std::string_view model) {
  // Json::array keeps the single message inside a list: the inner pairs form one object, giving
  // [{"content":"hi","role":"user"}]. Without it the braces could be read as a different JSON
  // shape.
  const Json body = {{"max_tokens", 1},
                     {"messages", Json::array({{{"content", "hi"}, {"role", "user"}}})},
                     {"model", std::string(model)}};
  return net::Request::post(base + "/chat/completions")
      .bearer_auth(api_key)
      .json(body)
      .timeout(cx.options.timeouts.service_test)
      .cancel_token(cx.deps.shutdown);
}

}  // namespace

Result<std::string> check_base_url(std::string_view base_url) {
  const std::string_view text = unicode::trim(base_url);
  auto invalid = [](std::string_view why) { return fail(fmt::format("Invalid base URL: {}", why)); };
  if (!unicode::is_valid_utf8(text)) return invalid("the address is not valid UTF-8");
  for (const auto& ch : unicode::decode(text))
    if (is_space_or_control(ch.cp)) return invalid("the address holds a blank or a control character");

  // scheme ":" — a letter, then letters, digits, "+", "-" or ".".
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_alpha(text[0]) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                   [](char c) { return ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.'; }))
    return invalid("relative URL without a base");
  const std::string_view scheme = text.substr(0, colon);
  if (!unicode::equal_ignoring_ascii_case(scheme, "http") && !unicode::equal_ignoring_ascii_case(scheme, "https"))
    return fail("Base URL must use http or https scheme");

  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return invalid("expected \"//\" after the scheme");
  rest.remove_prefix(2);
  const auto authority_end = rest.find_first_of("/?#");
  if (auto ok = check_authority(rest.substr(0, authority_end)); !ok) return invalid(ok.error().what());
  // The endpoint's path is appended to the text, so a query or a fragment
  // would swallow it.
  if (text.find_first_of("?#") != std::string_view::npos) return invalid("a base URL takes no query or fragment");

  // Every trailing slash goes, so that appending "/models" gives exactly one. The loop cannot eat
  // into the "//" after the scheme, because the host has already been found not to be empty.
  std::string out(text);
  while (out.ends_with('/')) out.pop_back();
  return out;
}

// Accepts either of two list shapes: "data" with an "id" in each item, or "models" with a "name".
// An array under "data" wins even when it is empty; "models" is tried only if "data" is missing or
// not an array. {"data":[{"id":"b"},{"id":7},{"id":"a"}]} gives "a", "b". Duplicates are kept, and
// an answer of another shape gives an empty list, not an error.
std::vector<std::string> collect_model_names(const Json& answer) {
  std::vector<std::string> names;
  if (!answer.is_object()) return names;
  auto take = [&](const Json& list, const char* key) {
    for (const Json& item : list) {
      if (!item.is_object()) continue;
      auto it = item.find(key);
      if (it != item.end() && it->is_string()) names.push_back(it->get<std::string>());
    }
  };
  if (auto data = answer.find("data"); data != answer.end() && data->is_array()) {
    take(*data, "id");
  } else if (auto models = answer.find("models"); models != answer.end() && models->is_array()) {
    take(*models, "name");
  }
  std::stable_sort(names.begin(), names.end());  // std::string compares bytewise (as unsigned char)
  return names;
}

// False covers both missing input, where nothing is sent, and an answer outside 2xx. An unknown
// provider or a request that got no answer is an error instead, so the page can tell the cases
// apart.
Result<bool> test_stt_connection(const NetworkContext& cx, std::string_view api_key, std::string_view provider) {
  if (provider.empty() || api_key.empty()) return false;
  auto info = known_stt_provider(cx, provider);
  if (!info) return fail(info.error());
  net::HttpClient client(cx.deps.http);
  auto head = send_for_head(client, stt_request(cx, *info, api_key), *cx.options.clock);
  if (!head) return fail(head.error());
  return is_success(head->status);
}

// Unlike the test, this has no false to return, so missing input is an error with its own text.
Result<std::uint32_t> bench_stt_connection(const NetworkContext& cx, std::string_view api_key,
                                           std::string_view provider) {
  if (provider.empty()) return fail("No provider specified");
  if (api_key.empty()) return fail("API key is empty");
  auto info = known_stt_provider(cx, provider);
  if (!info) return fail(info.error());
  net::HttpClient client(cx.deps.http);
  // The request is built before the clock starts, which keeps encoding the audio out of the
  // measured time.
  const net::Request request = stt_request(cx, *info, api_key);
  const auto start = cx.options.clock->now();
  auto head = send_for_head(client, request, *cx.options.clock);
  if (!head) return fail(head.error());
  // A refusal must not yield a time: a quick 401 would otherwise look like a fast provider.
  if (!is_success(head->status)) return fail(http_status_error(head->status));
  return whole_millis(head->at - start);
}

// The provider only has to be non-empty; it is not looked up, since the address and the model come
// from the caller. A blank address gives false, while one that is malformed gives the error from
// check_base_url.
Result<bool> test_llm_connection(const NetworkContext& cx, std::string_view api_key, std::string_view provider,
                                 std::string_view base_url, std::string_view model) {
  if (provider.empty() || api_key.empty() || unicode::is_blank(base_url)) return false;
  auto base = check_base_url(base_url);
  if (!base) return fail(base.error());
  net::HttpClient client(cx.deps.http);
  auto head = send_for_head(client, chat_request(cx, *base, api_key, model), *cx.options.clock);
  if (!head) return fail(head.error());
  return is_success(head->status);
}

Result<std::uint32_t> bench_llm_connection(const NetworkContext& cx, std::string_view api_key,
                                           std::string_view provider, std::string_view base_url,
                                           std::string_view model) {
  if (provider.empty()) return fail("No provider specified");
  if (api_key.empty() || unicode::is_blank(base_url)) return fail("API key or base URL is empty");
  auto base = check_base_url(base_url);
  if (!base) return fail(base.error());
  net::HttpClient client(cx.deps.http);
  const net::Request request = chat_request(cx, *base, api_key, model);
  // Timing starts after the address check and the building of the request, as in the speech
  // benchmark, so the two results measure the same span.
  const auto start = cx.options.clock->now();
  auto head = send_for_head(client, request, *cx.options.clock);
  if (!head) return fail(head.error());
  if (!is_success(head->status)) return fail(http_status_error(head->status));
  return whole_millis(head->at - start);
}

// A blank address or an answer outside 2xx gives an empty list; a bad address, a failed request,
// an oversized body or invalid JSON gives an error. The key is not checked here, so an empty one
// is still sent.
Result<std::vector<std::string>> fetch_llm_models(const NetworkContext& cx, std::string_view api_key,
                                                  std::string_view base_url) {
  if (unicode::is_blank(base_url)) return std::vector<std::string>{};
  auto base = check_base_url(base_url);
  if (!base) return fail(base.error());
  net::HttpClient client(cx.deps.http);
  std::string body;
  bool too_long = false;
  auto response = client.send_streaming(net::Request::get(*base + "/models")
                                            .bearer_auth(api_key)
                                            .timeout(cx.options.timeouts.model_list)
                                            .cancel_token(cx.deps.shutdown),
                                        [&](std::string_view chunk) {
                                          // Comparing with the room left avoids adding sizes.
                                          // Since body never grows past the limit, the subtraction
                                          // cannot wrap. The limit is 4194304 bytes: with 4194000
                                          // held, a chunk of 304 still fits and one of 305 stops
                                          // the transfer.
                                          if (chunk.size() > kModelListMaxBytes - body.size()) {
                                            too_long = true;
                                            return false;
                                          }
                                          body.append(chunk);
                                          return true;
                                        });
  if (!response) return fail(response.error());
  // The status is tested before too_long, so an oversized error page counts as "no models" and not
  // as a decoding failure.
  if (!response->is_success()) return std::vector<std::string>{};
  if (too_long)
    return fail(fmt::format("error decoding response body: the answer is larger than {} bytes", kModelListMaxBytes));
  auto doc = json::parse(body);
  if (!doc) return fail(fmt::format("error decoding response body: {}", doc.error().what()));
  return collect_model_names(doc->value);
}

std::string_view feedback_platform() {
#if defined(__linux__)
  return "Desktop linux";
#elif defined(__FreeBSD__)
  return "Desktop freebsd";
#else
  return "Desktop unix";
#endif
}

// Chosen when the program is compiled, so it names the build's target and not the machine: a
// 32-bit x86 build reports "x86" on a 64-bit processor too. A 32-bit RISC-V build matches no
// branch and reports "unknown".
std::string_view feedback_device() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#elif defined(__loongarch64)
  return "loongarch64";
#else
  return "unknown";
#endif
}

// Sends the trimmed message and drops the answer's body; only a 2xx status counts as sent. The
// empty message is refused first, so it gets that error even in a build without a feedback
// address.
Status send_feedback(const NetworkContext& cx, std::string_view message, std::string_view zod_version) {
  const std::string_view text = unicode::trim(message);
  if (text.empty()) return fail("empty message");
  // The report page recognises this text (a retry cannot help) and shows it
  // as it stands: change both together.
  if (cx.options.feedback_endpoint.empty())
    return fail("Feedback cannot be sent: this build has no feedback address configured");
  // nlohmann's object keeps its keys sorted, which is the order the
  // endpoint expects: device, message, platform, zod.
  const Json body = {{"zod", std::string(zod_version)},
                     {"device", std::string(feedback_device())},
                     {"message", std::string(text)},
                     {"platform", std::string(feedback_platform())}};
  net::HttpClient client(cx.deps.http);
  auto head = send_for_head(client,
                            net::Request::post(cx.options.feedback_endpoint)
                                .json(body)
                                .timeout(cx.options.timeouts.feedback)
                                .cancel_token(cx.deps.shutdown),
                            *cx.options.clock);
  if (!head) return fail(head.error());
  if (!is_success(head->status)) return fail(http_status_error(head->status));
  return {};
}

// ---------------------------------------------------------------- registration

namespace {

// What every body of this module holds: copies of the deps and options,
// shared by the seven bodies and alive as long as the dispatcher's table.
struct Shared {
  // Held through a pointer to const, so bodies running at the same time on pool threads read these
  // members without changing them.
  NetworkCommandDeps deps;
  NetworkOptions options;
  [[nodiscard]] NetworkContext context() const { return NetworkContext{deps, options}; }
};

// Reads the named text arguments in order, then runs `body` with them.
template <std::size_t N, class Body>
CommandBody with_texts(std::shared_ptr<const Shared> shared, std::array<std::string_view, N> keys, Body body) {
  // The lambda copies the array of views but not the characters behind them, so the keys must be
  // string literals or otherwise outlive the command.
  return [shared = std::move(shared), keys, body = std::move(body)](const Invocation& inv) -> Result<Json> {
    std::array<std::string, N> values;
    // The first argument that cannot be read ends the call, so the body never runs with only some
    // of its texts.
    for (std::size_t i = 0; i < N; ++i) {
      auto v = read_arg<std::string>(inv, keys[i]);
      if (!v) return fail(v.error());
      values[i] = std::move(*v);
    }
    // std::apply spreads the array into N separate strings after the context, so a body with a
    // different number of text parameters does not compile.
    return std::apply([&](const auto&... texts) -> Result<Json> { return body(shared->context(), texts...); }, values);
  };
}

// Passes an error on unchanged and converts a value to its JSON form: a bool to true or false,
// milliseconds to a number, names to an array.
template <class T>
Result<Json> as_json(Result<T> r) {
  if (!r) return fail(r.error());
  return Json(std::move(*r));
}

using Keys1 = std::array<std::string_view, 1>;
using Keys2 = std::array<std::string_view, 2>;
using Keys4 = std::array<std::string_view, 4>;

}  // namespace

void add_network_commands(Dispatcher& dispatcher, const NetworkCommandDeps& deps) {
  add_network_commands(dispatcher, deps, NetworkOptions{});
}

void add_network_commands(Dispatcher& dispatcher, const NetworkCommandDeps& deps, NetworkOptions options) {
  // A single copy serves all the bodies, and each closure holds a reference to it, so the caller's
  // deps object need not outlive this call.
  auto shared = std::make_shared<const Shared>(Shared{deps, std::move(options)});
  using Cx = const NetworkContext&;
  using Text = const std::string&;
  // The order of the keys must match the order of the lambda's parameters. They are all strings,
  // so a swapped pair would compile and send the provider's name as the key.
  add_table_command(dispatcher, "test_stt_connection",
                    with_texts(shared, Keys2{"apiKey", "provider"}, [](Cx cx, Text key, Text provider) {
                      return as_json(test_stt_connection(cx, key, provider));
                    }));
  add_table_command(dispatcher, "test_llm_connection",
                    with_texts(shared, Keys4{"apiKey", "provider", "baseUrl", "model"},
                               [](Cx cx, Text key, Text provider, Text base, Text model) {
                                 return as_json(test_llm_connection(cx, key, provider, base, model));
                               }));
  add_table_command(dispatcher, "bench_stt_connection",
                    with_texts(shared, Keys2{"apiKey", "provider"}, [](Cx cx, Text key, Text provider) {
                      return as_json(bench_stt_connection(cx, key, provider));
                    }));
  add_table_command(dispatcher, "bench_llm_connection",
                    with_texts(shared, Keys4{"apiKey", "provider", "baseUrl", "model"},
                               [](Cx cx, Text key, Text provider, Text base, Text model) {
                                 return as_json(bench_llm_connection(cx, key, provider, base, model));
                               }));
  add_table_command(dispatcher, "fetch_llm_models",
                    with_texts(shared, Keys2{"apiKey", "baseUrl"},
                               [](Cx cx, Text key, Text base) { return as_json(fetch_llm_models(cx, key, base)); }));
  // get_promo's result is returned as it stands, without as_json.
  add_table_command(dispatcher, "get_promo", with_texts(shared, Keys1{"placement"}, [](Cx cx, Text placement) {
                      return get_promo(cx, placement);
                    }));
  add_table_command(
      dispatcher, "send_feedback",
      with_texts(shared, Keys2{"message", "zodVersion"}, [](Cx cx, Text message, Text version) -> Result<Json> {
        // A Status carries no value, so success is answered with null.
        if (auto sent = send_feedback(cx, message, version); !sent) return fail(sent.error());
        return Json(nullptr);
      }));
}

}  // namespace quor::commands
