/*
 * Runs an httplib server on its own thread and sends every GET, HEAD, POST, PUT and DELETE through
 * handle(), which records the request and then looks up the test's handler. The mutex guards the
 * routes and the recorded requests, which server threads and the test share. Two socket helpers
 * cover the cases a working server cannot show: a refused connection and a peer that never
 * answers.
 */
#include "support/http_test_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "support/eventually.h"

namespace quor::test {

std::string ReceivedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  // An absent header and an empty one look the same here; has_header() tells them apart.
  return it == headers.end() ? std::string() : it->second;
}

const TestCertificate& TestCertificate::get() {
  // Static, and built before the certificate, so the directory lasts as long as the paths that
  // point into it.
  static TempDir dir;
  static const TestCertificate cert = [] {
    TestCertificate c{(dir / "cert.pem").string(), (dir / "key.pem").string()};
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -addext basicConstraints=critical,CA:TRUE "
        "-keyout '" +
        c.key_file + "' -out '" + c.cert_file + "' >/dev/null 2>&1";
    // Throwing leaves the static uninitialised, so the next get() tries again.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
    return c;
  }();
  return cert;
}

HttpTestServer::HttpTestServer(bool tls) : tls_(tls) {
  if (tls) {
    const auto& cert = TestCertificate::get();
    server_ = std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_tcp_nodelay(true);
  // Generous keep-alive limits stop the server from ending connections early, so connections()
  // reflects whether the client reuses them.
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(30);
  auto with_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    std::string body;
    std::vector<ReceivedPart> parts;
    if (req.is_multipart_form_data()) {
      read(
          [&](const httplib::MultipartFormData& f) {
            ReceivedPart part{f.name, std::nullopt, std::nullopt, {}};
            if (!f.filename.empty()) part.file_name = f.filename;
            if (!f.content_type.empty()) part.content_type = f.content_type;
            parts.push_back(std::move(part));
            return true;
          },
          [&](const char* data, size_t len) {
            // The content callback may run several times for one part, so data is appended to the
            // part the header callback added last.
            parts.back().data.append(data, len);
            return true;
          });
    } else {
      read([&](const char* data, size_t len) {
        body.append(data, len);
        return true;
      });
    }
    handle(req, res, std::move(body), std::move(parts));
  };
  auto without_body = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body, {}); };
  server_->Get(".*", without_body);
  server_->Post(".*", with_body);
  server_->Put(".*", with_body);
  server_->Delete(".*", without_body);
  // Binding before the thread starts makes the port known to url() at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (!test::eventually([&] { return server_->is_running(); })) {
    server_->stop();
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // terminates the process, so the thread is joined here.
    thread_.join();
    throw std::runtime_error("test server did not start listening within 10 s");
  }
}

HttpTestServer::~HttpTestServer() {
  server_->stop();
  thread_.join();
}

void HttpTestServer::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  routes_[{method, path}] = std::move(handler);
}

std::string HttpTestServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t HttpTestServer::connections() const {
  std::lock_guard lock(mu_);
  std::set<int> ports;
  // Connections are told apart by client port: requests from ports 5000, 5000 and 5001 count as 2.
  // A connection that sent no request is not seen.
  for (const auto& r : requests_) ports.insert(r.remote_port);
  return ports.size();
}

void HttpTestServer::handle(const httplib::Request& req, httplib::Response& res, std::string body,
                            std::vector<ReceivedPart> parts) {
  ReceivedRequest rec{req.method, req.path, req.headers, std::move(body), std::move(parts), req.remote_port};
  Handler handler;
  {
    std::lock_guard lock(mu_);
    // Stored before the handler runs, so unrouted requests are recorded too and a handler already
    // finds its own request in requests().
    requests_.push_back(rec);
    auto it = routes_.find({req.method, req.path});
    if (it == routes_.end() && req.method == "HEAD") it = routes_.find({"GET", req.path});
    // The handler is copied and called after the lock is released, so it may call route() or
    // requests(), and a slow one does not hold up other requests.
    if (it != routes_.end()) handler = it->second;
  }
  if (handler) {
    handler(rec, res);
  } else {
    res.status = 404;
  }
}

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to pick a free port, which getsockname() then reads back.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound but never listening: nothing accepts on this port now
  return ntohs(addr.sin_port);
}

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With a backlog of 16 the kernel completes handshakes by itself, although accept() is never
  // called.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
    throw std::runtime_error("silent listener could not listen");
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
  ::close(fd_);
}

}  // namespace quor::test
