/*
 * Builds a chat-completions request from a transcript, sends it, and turns the reply or failure
 * into the result. The body holds a system message, an optional selected-text message and the
 * transcript, in that order. A non-empty sink selects streaming: the HTTP client feeds bytes to
 * the SSE parser, and each event's text is appended to a local buffer and passed to the sink.
 * Without a sink, one JSON answer is read instead. HTTP status is checked before either kind of
 * answer, so an error page is not taken for polished text.
 */
#include "llm/openai.h"

#include <fmt/format.h>

#include <cmath>

#include "core/json_record.h"
#include "core/log.h"
#include "core/unicode.h"
#include "llm/scene.h"
#include "net/sse.h"
#include "net/text.h"

namespace quor::llm {

namespace {

constexpr std::string_view kLog = "quor_varnu::llm::openai";

// A selection of nothing but blanks counts as none, so it adds neither the selected-text message
// nor that mode's paragraph in the built prompt.
bool has_selection(const PolishRequest& request) {
  return request.selected_text && !unicode::is_blank(*request.selected_text);
}

// Reads one streamed event into the buffers; anything unexpected is skipped.
void read_event(std::string_view payload, std::string& content, std::string& reasoning, const LlmChunkSink& sink) {
  // With exceptions turned off, malformed JSON yields a discarded value, so one bad event is
  // dropped and the stream goes on.
  const nlohmann::json event = nlohmann::json::parse(payload, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return;
  auto choices = event.find("choices");
  // An event may carry an empty choices array, for example one that only reports usage; indexing
  // element 0 without this test would be undefined.
  if (choices == event.end() || !choices->is_array() || choices->empty()) return;
  const auto& first = (*choices)[0];
  if (!first.is_object()) return;
  auto delta = first.find("delta");
  if (delta == first.end() || !delta->is_object()) return;
  // The type test matters because content may be null in a delta; reading that as a string
  // reference would throw.
  if (auto c = delta->find("content"); c != delta->end() && c->is_string()) {
    // The reference points into `event`, so the view given to the sink is valid only during that
    // call. A sink that needs the text later must copy it.
    const auto& piece = c->get_ref<const std::string&>();
    if (!piece.empty()) {
      content += piece;
      sink(piece);
    }
  }
  // Reasoning is collected apart and not sent to the sink; polish() uses it only when the whole
  // stream brought no content.
  if (auto r = delta->find("reasoning_content"); r != delta->end() && r->is_string()) {
    reasoning += r->get_ref<const std::string&>();
  }
}

}  // namespace

nlohmann::json chat_request_body(const LlmConfig& config, const PolishRequest& request, bool stream) {
  // Worked out once so that the system prompt and the message list agree on whether there is a
  // selection.
  const bool selection = has_selection(request);
  // A prompt brought by the request is taken as it stands, so app type, custom terms and
  // translation then have no effect on it.
  const std::string system_prompt =
      request.system_prompt
          ? *request.system_prompt
          : build_system_prompt(request.app_type, request.words, request.translate, request.target_lang, selection);
  nlohmann::json messages = nlohmann::json::array();
  messages.push_back({{"role", "system"}, {"content", system_prompt}});
  if (selection)
    messages.push_back(
        {{"role", "user"}, {"content", fmt::format("<selected_text>\n{}\n</selected_text>", *request.selected_text)}});
  // The tag name must match the one the base rules in scene.cpp tell the model to treat as raw
  // speech.
  messages.push_back(
      {{"role", "user"}, {"content", fmt::format("<transcription>\n{}\n</transcription>", request.text)}});

  nlohmann::json body = nlohmann::json::object();
  body["model"] = config.model;
  body["messages"] = std::move(messages);
  body["max_tokens"] = config.max_tokens;
  // JSON has no NaN or infinity, so a non-finite temperature becomes null.
  body["temperature"] = std::isfinite(config.temperature) ? nlohmann::json(config.temperature) : nlohmann::json();
  body["stream"] = stream;
  return body;
}

OpenAiProvider::OpenAiProvider(std::shared_ptr<net::HttpClient> client, std::chrono::milliseconds request_timeout)
    : client_(client ? std::move(client) : std::make_shared<net::HttpClient>()), timeout_(request_timeout) {}

Result<std::string> OpenAiProvider::polish(const LlmConfig& config, const PolishRequest& request,
                                           const LlmChunkSink& sink) {
  const bool stream = static_cast<bool>(sink);
  auto http = net::Request::post(config.base_url + "/chat/completions");
  http.bearer_auth(config.api_key).json(chat_request_body(config, request, stream)).timeout(timeout_);

  std::string content;
  std::string reasoning;
  // The callback holds references to both buffers, which therefore have to outlive the parser.
  // Only the streaming branch feeds it, so an empty sink is never called.
  net::SseDataParser parser([&](std::string_view payload) { read_event(payload, content, reasoning, sink); });
  auto response =
      stream
          ? client_->send_streaming(
                http, [&](std::string_view bytes) { return parser.feed(bytes) == net::SseDataParser::State::reading; })
          : client_->send(http);
  if (!response) return std::unexpected(std::move(response.error()));

  if (!response->is_success()) {
    const std::string body = response->text();
    const int status = response->status;
    // The kind steers the polishing stage: 401 and 403 become Auth, which rules out fallbacks, 429
    // becomes RateLimited, which parks the model, and another failing status such as 500 becomes
    // Other with the "http" tag.
    const bool auth = status == 401 || status == 403;
    const bool rate = status == 429;
    const ErrorKind kind = auth ? ErrorKind::Auth : rate ? ErrorKind::RateLimited : ErrorKind::Other;
    return fail(kind, fmt::format("LLM_ERR[{}] {}: {}",
                                  auth   ? "auth"
                                  : rate ? "rate"
                                         : "http",
                                  response->status_text(), net::cut_at_char_boundary(body, 200)));
  }

  if (stream) {
    if (!content.empty()) return content;
    // Some models put all their text in the reasoning field. It is returned as the answer then,
    // although the sink has seen none of it.
    if (!reasoning.empty()) {
      log::warn(kLog, "LLM content empty, using reasoning_content ({} chars) as output",
                unicode::char_count(reasoning));
      return reasoning;
    }
    log::error(kLog, "LLM streaming returned no content and no reasoning_content");
    return fail("LLM_ERR[empty] model returned no text");
  }

  auto json = response->json();
  if (!json) return std::unexpected(std::move(json.error()));
  // Stays empty if any level of choices[0].message.content is absent or of another type. That case
  // is logged and returned as an empty success, whereas an empty stream is an error.
  std::string answer;
  if (json->is_object()) {
    auto choices = json->find("choices");
    if (choices != json->end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
      const auto& first = (*choices)[0];
      auto message = first.find("message");
      if (message != first.end() && message->is_object()) {
        auto c = message->find("content");
        if (c != message->end() && c->is_string()) answer = c->get<std::string>();
      }
    }
  }
  if (answer.empty())
    log::warn(kLog, "LLM non-streaming returned empty content, full response: {}", quor::json::to_text(*json));
  return answer;
}

std::shared_ptr<LlmProvider> create_llm_provider(std::shared_ptr<net::HttpClient> client) {
  return std::make_shared<OpenAiProvider>(std::move(client));
}

}  // namespace quor::llm
