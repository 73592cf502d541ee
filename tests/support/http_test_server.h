#pragma once
// A local HTTP(S) server on 127.0.0.1 for client tests: it records every
// request it receives (raw bodies included) and answers through handlers
// that the test registers per method and path.
//
// Thread safety: route() and the accessors may be called from any thread;
// handlers run on the server's own threads.

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quor::test {

struct ReceivedPart {
  std::string name;
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
  std::string data;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;                 // raw bytes; empty for multipart bodies
  std::vector<ReceivedPart> parts;  // multipart/form-data parts, in sent order
  int remote_port = 0;

  // The first header of that name (any case), or "" when absent.
  [[nodiscard]] std::string header(const std::string& name) const;
  [[nodiscard]] bool has_header(const std::string& name) const { return headers.count(name) > 0; }
};

// A self-signed certificate for 127.0.0.1 and localhost, made once per test
// process with the openssl command.
struct TestCertificate {
  std::string cert_file;
  std::string key_file;
  static const TestCertificate& get();
};

class HttpTestServer {
 public:
  using Handler = std::function<void(const ReceivedRequest&, httplib::Response&)>;

  // Starts listening on a free port of 127.0.0.1; with `tls`, speaks HTTPS
  // with the TestCertificate.
  explicit HttpTestServer(bool tls = false);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Answers `method` ("GET", "POST", "HEAD"; HEAD falls back to GET) on
  // `path`. Unrouted requests get 404.
  void route(const std::string& method, const std::string& path, Handler handler);

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (https with TLS).
  [[nodiscard]] std::string url(std::string_view path = "") const;

  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
  // Distinct client connections seen so far.
  [[nodiscard]] std::size_t connections() const;

 private:
  void handle(const httplib::Request& req, httplib::Response& res, std::string body, std::vector<ReceivedPart> parts);

  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<ReceivedRequest> requests_;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
int closed_port();

// A socket on 127.0.0.1 that listens but never accepts: connections complete
// in the kernel, requests go unanswered and uploads stall once the buffers
// are full.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string url(std::string_view path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quor::test
