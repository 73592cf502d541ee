/*
 * Gives chat-completion and model-list requests predictable answers, so a test can work out the
 * expected reply itself. Both routes check the bearer key first. A completion then parses the
 * body, takes the transcript out of the user messages, polishes it, and sends the text either
 * whole or as a two-piece event stream. The handlers keep a pointer to this object and read its
 * key, so the key has to outlive the server's threads.
 */
#include "chat_server.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace quor::test {

namespace {

void answer_error(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(nlohmann::json{{"error", {{"message", message}}}}.dump(), "application/json");
}

// The transcript inside the last user message, or nothing.
std::optional<std::string> transcript_of(const nlohmann::json& body) {
  static const std::string kOpen = "<transcription>\n";
  static const std::string kClose = "\n</transcription>";
  if (!body.contains("messages") || !body["messages"].is_array()) return std::nullopt;
  // Later matches replace earlier ones. A last user message without both tags does not clear a
  // transcript found before it.
  std::optional<std::string> found;
  for (const auto& message : body["messages"]) {
    if (!message.is_object() || message.value("role", "") != "user") continue;
    const std::string content = message.value("content", "");
    const auto open = content.find(kOpen);
    const auto close = content.rfind(kClose);
    // The two tags may not share one newline: in "<transcription>\n</transcription>" the closing
    // tag is found at 15, before the text could start at 16, and the message is passed over.
    if (open == std::string::npos || close == std::string::npos || close < open + kOpen.size()) continue;
    found = content.substr(open + kOpen.size(), close - open - kOpen.size());
  }
  return found;
}

// The extra brace level makes "choices" an array holding one object.
nlohmann::json delta_event(const std::string& piece) {
  return {{"object", "chat.completion.chunk"}, {"choices", {{{"index", 0}, {"delta", {{"content", piece}}}}}}};
}

}  // namespace

ChatServer::ChatServer(std::string api_key) : api_key_(std::move(api_key)) {
  server_.route("POST", "/v1/chat/completions",
                [this](const ReceivedRequest& req, httplib::Response& res) { complete(req, res); });
  server_.route("GET", "/v1/models", [this](const ReceivedRequest& req, httplib::Response& res) {
    if (req.header("Authorization") != "Bearer " + api_key_) return answer_error(res, 401, "Invalid API Key");
    res.set_content(nlohmann::json{{"object", "list"}, {"data", {{{"id", kModel}, {"object", "model"}}}}}.dump(),
                    "application/json");
  });
}

std::string ChatServer::polished(const std::string& transcript) {
  std::string out = transcript;
  // Only ASCII a to z is raised: "hello world" becomes "Hello world.", and an empty transcript
  // becomes ".".
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out + ".";
}

void ChatServer::complete(const ReceivedRequest& request, httplib::Response& response) const {
  if (request.header("Authorization") != "Bearer " + api_key_) return answer_error(response, 401, "Invalid API Key");
  // With exceptions switched off, bad JSON comes back as a discarded value and is answered with
  // 400.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return answer_error(response, 400, "the body is not a JSON object");
  const auto transcript = transcript_of(body);
  const std::string answer = transcript ? polished(*transcript) : "Hi";
  if (body.value("stream", false)) {
    // Two pieces, so the client has to put the stream together.
    const std::size_t half = answer.size() / 2;
    std::string events;
    for (const auto& piece : {answer.substr(0, half), answer.substr(half)})
      events += "data: " + delta_event(piece).dump() + "\n\n";
    events += "data: [DONE]\n\n";
    response.set_content(events, "text/event-stream");
    return;
  }
  response.set_content(
      nlohmann::json{
          {"object", "chat.completion"},
          {"model", body.value("model", "")},
          {"choices",
           {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", answer}}}, {"finish_reason", "stop"}}}}}
          .dump(),
      "application/json");
}

}  // namespace quor::test
