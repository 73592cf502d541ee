#pragma once
// The program's HTTP client over libcurl.
//
// One HttpClient owns one transfer thread that runs every request of the
// client on a single curl multi handle, so connections (and HTTP/2 streams)
// opened by one request serve the next, whichever thread sends it; TLS
// sessions and DNS answers live in a share handle. Callers block in send()
// while the transfer runs; body chunks are handed to them on their own
// thread. The transfer thread ("quor-http") sleeps while nothing is in
// flight: only a request, an abort, shut-down or a timer that libcurl asks
// for wakes it.
//
// Safety rules that hold for every request:
// - TLS peer and host verification stay on.
// - Only http and https URLs are followed, redirects included; curl drops an
//   Authorization header when a redirect leads to another host, port or
//   scheme.
// - A header whose name or value holds a control character (a key with a
//   line break, say) fails the request before anything is sent.
//
// Thread safety: HttpClient may be used from any number of threads at once.
// Request and Response are plain values.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "runtime/cancel_token.h"

namespace quor::net {

enum class Method { get, post, head };

using Headers = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body. Parts are sent in the order given.
struct FormPart {
  std::string name;
  std::string data;
  std::optional<std::string> file_name;     // present for file parts
  std::optional<std::string> content_type;  // present for file parts

  static FormPart text(std::string name, std::string value) {
    return FormPart{std::move(name), std::move(value), std::nullopt, std::nullopt};
  }
  static FormPart file(std::string name, std::string bytes, std::string file_name, std::string content_type) {
    return FormPart{std::move(name), std::move(bytes), std::move(file_name), std::move(content_type)};
  }
};

class Request {
 public:
  static Request get(std::string url) { return Request(Method::get, std::move(url)); }
  static Request post(std::string url) { return Request(Method::post, std::move(url)); }
  static Request head(std::string url) { return Request(Method::head, std::move(url)); }

  Request& header(std::string name, std::string value);
  // "Authorization: Bearer <key>".
  Request& bearer_auth(std::string_view key);
  // The body as compact JSON text with "Content-Type: application/json".
  Request& json(const nlohmann::json& body);
  Request& body(std::string bytes, std::string content_type);
  Request& multipart(std::vector<FormPart> parts);
  // Bounds the whole request: connecting, sending and reading the answer.
  // No time-out when none is set.
  Request& timeout(std::chrono::milliseconds limit);
  // Cancelling the token stops the transfer; send() then fails.
  Request& cancel_token(CancelToken token);

  [[nodiscard]] Method method() const { return method_; }
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const Headers& headers() const { return headers_; }
  [[nodiscard]] const std::optional<std::string>& body_bytes() const { return body_; }
  [[nodiscard]] const std::vector<FormPart>& parts() const { return parts_; }
  [[nodiscard]] std::optional<std::chrono::milliseconds> timeout() const { return timeout_; }
  [[nodiscard]] const std::optional<CancelToken>& cancel() const { return cancel_; }

 private:
  Request(Method method, std::string url) : method_(method), url_(std::move(url)) {}

  Method method_;
  std::string url_;
  Headers headers_;
  std::optional<std::string> body_;
  std::vector<FormPart> parts_;
  std::optional<std::chrono::milliseconds> timeout_;
  std::optional<CancelToken> cancel_;
};

struct Response {
  int status = 0;
  Headers headers;   // of the final answer, after redirects
  std::string body;  // raw bytes; empty when the body was streamed

  [[nodiscard]] bool is_success() const { return status >= 200 && status <= 299; }
  // "404 Not Found", from our own table (see status.h).
  [[nodiscard]] std::string status_text() const;
  // The first header of that name, compared without regard to case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  // The body decoded by the charset of Content-Type (UTF-8 when none is
  // given), invalid bytes replaced by U+FFFD.
  [[nodiscard]] std::string text() const;
  // The body parsed as JSON; fails with "error decoding response body: ...".
  [[nodiscard]] Result<nlohmann::json> json() const;
};

// How much of the body of an answer whose status is not 2xx is kept: error
// bodies are read for their message, and a server that keeps sending must not
// fill the memory. The rest of such a body is not read.
inline constexpr std::size_t kErrorBodyMaxBytes = 64 * 1024;

// Receives the body of a 2xx answer piece by piece, in order, on the thread
// that called send_streaming(). Returning false stops reading: the rest of
// the body is dropped and the call succeeds.
using ChunkSink = std::function<bool(std::string_view chunk)>;

struct ClientOptions {
  // A PEM file of certificate authorities to trust instead of the system's
  // (tests with their own certificate). Verification is never turned off.
  std::optional<std::string> ca_file;
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options = {});
  // Stops the transfer thread. No send() may be running.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the whole answer; of a status other than
  // 2xx, only the first kErrorBodyMaxBytes of the body (the call then ends
  // without reading the rest). Fails on transport errors (name lookup,
  // connection, TLS, time-out, cancellation), never on a status. The
  // error's text gives the reason, then the host ("Couldn't connect to
  // server (api.groq.com)"); the log line of the failure has the whole URL
  // (at WARN; at DEBUG for a cancelled request).
  [[nodiscard]] Result<Response> send(const Request& request);

  // Like send(), but a 2xx body goes to `sink` as it arrives and
  // Response::body stays empty; the body of any other status is collected in
  // Response::body as by send(), up to kErrorBodyMaxBytes. A transport error
  // after some chunks were delivered still fails the call.
  [[nodiscard]] Result<Response> send_streaming(const Request& request, const ChunkSink& sink);

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace quor::net
