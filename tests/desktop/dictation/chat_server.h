#pragma once
// A local OpenAI-compatible chat-model service on 127.0.0.1 under the base
// address base_url() ("http://127.0.0.1:PORT/v1"): POST /v1/chat/completions
// and GET /v1/models. It "polishes" the transcript it is sent (the text
// between "<transcription>" and "</transcription>" of the last user message)
// with polished(): first letter upper-case, a full stop at the end. Any other
// request (the connection test's "hi") gets a short greeting. Answers stream
// as server-sent events when the request asks for a stream. A request
// without "Authorization: Bearer <key>" gets 401.
//
// Thread safety: any thread.

#include <string>
#include <vector>

#include "support/http_test_server.h"

namespace quor::test {

class ChatServer {
 public:
  static constexpr const char* kModel = "quor-test-model";

  explicit ChatServer(std::string api_key);

  [[nodiscard]] std::string base_url() const { return server_.url("/v1"); }
  [[nodiscard]] std::vector<ReceivedRequest> requests() const { return server_.requests(); }

  // What the service makes of `transcript`.
  [[nodiscard]] static std::string polished(const std::string& transcript);

 private:
  void complete(const ReceivedRequest& request, httplib::Response& response) const;

  std::string api_key_;
  HttpTestServer server_;  // last: its threads stop before the key dies
};

}  // namespace quor::test
