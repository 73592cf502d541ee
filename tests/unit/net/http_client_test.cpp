/*
 * Runs the HTTP client against local test servers and checks both what the caller gets and what
 * arrived on the wire. A test registers routes, sends a request through HttpClient and then reads
 * the server's record of requests and connections. Any answer with a status, even 500, comes back
 * as a response; failed connections, time-outs, cancellation and broken streams come back as an
 * error with text and kind. Listeners that never answer and ports with nothing behind them provoke
 * those failures. Several tests depend on connections being pooled per client and on one
 * background thread named quor-http doing the transfers.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "net/status.h"
#include "support/eventually.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace quor::net {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;

TEST(HttpStatus, ReasonPhrasesComeFromOurTable) {
  struct Case {
    int status;
    const char* text;
  };
  // Codes missing from the table keep their number and get a fixed placeholder phrase, whether
  // they lie in the success range (299) or the error range (599).
  const Case cases[] = {
      {200, "200 OK"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

TEST(HttpClient, SendsMethodsHeadersAndJsonBodies) {
  HttpTestServer server;
  server.route("GET", "/get", [](auto&, httplib::Response& res) { res.set_content("got", "text/plain"); });
  server.route("POST", "/post", [](auto& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  HttpClient client;

  auto get = client.send(Request::get(server.url("/get")).header("X-Test", "one"));
  ASSERT_TRUE(get) << get.error().what();
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, "got");
  // The lookup ignores case: the name is asked for in lower case here.
  EXPECT_EQ(get->header("content-type"), "text/plain");

  // The route was registered for GET, yet the server answers HEAD from it too. The status must
  // arrive with an empty body, without the client waiting for content that HEAD never carries.
  auto head = client.send(Request::head(server.url("/get")));
  ASSERT_TRUE(head) << head.error().what();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");

  const nlohmann::json body = {{"model", "m"}, {"text", "Привет"}, {"n", 3}};
  auto post = client.send(Request::post(server.url("/post")).bearer_auth("k-1").json(body));
  ASSERT_TRUE(post) << post.error().what();
  // Compared as parsed JSON, so key order and spacing may differ, while the Cyrillic text must
  // survive the round trip.
  EXPECT_EQ(nlohmann::json::parse(post->body), body);

  const auto reqs = server.requests();
  // The three requests ran one after another, so the indexes below follow the order of sending.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].header("X-Test"), "one");
  EXPECT_EQ(reqs[1].method, "HEAD");
  EXPECT_EQ(reqs[2].method, "POST");
  EXPECT_EQ(reqs[2].header("Authorization"), "Bearer k-1");
  EXPECT_EQ(reqs[2].header("Content-Type"), "application/json");
  // With an Expect header a client may hold back the body until the server sends 100 Continue,
  // which costs time on each upload.
  EXPECT_FALSE(reqs[2].has_header("Expect"));
}

TEST(HttpClient, MultipartPartsKeepTheirOrderAndBytes) {
  HttpTestServer server;
  server.route("POST", "/upload", [](auto&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  HttpClient client;
  std::string binary;
  // All 256 byte values, NUL, CR and LF among them, then a line that looks like a part boundary:
  // 276 bytes that must arrive untouched. The counter is an int because a char could not reach
  // 256.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  binary += "\r\n--not-a-boundary\r\n";

  auto r = client.send(
      Request::post(server.url("/upload"))
          .multipart({FormPart::text("model", "whisper-1"), FormPart::file("file", binary, "audio.wav", "audio/wav"),
                      FormPart::text("language", "ru"), FormPart::text("prompt", "")}));
  ASSERT_TRUE(r) << r.error().what();

  ASSERT_EQ(r->status, 200);
  const auto parts = server.requests().at(0).parts;
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].name, "model");
  EXPECT_EQ(parts[0].data, "whisper-1");
  // A missing file name, as opposed to an empty one, is what makes this part a plain form field.
  EXPECT_FALSE(parts[0].file_name);
  EXPECT_EQ(parts[1].name, "file");
  EXPECT_EQ(parts[1].file_name, "audio.wav");
  EXPECT_EQ(parts[1].content_type, "audio/wav");
  EXPECT_EQ(parts[1].data, binary);
  EXPECT_EQ(parts[2].name, "language");
  EXPECT_EQ(parts[2].data, "ru");
  EXPECT_EQ(parts[3].name, "prompt");
  // An empty field is still sent as a part of its own and is not dropped.
  EXPECT_EQ(parts[3].data, "");
}

TEST(HttpClient, StatusBodiesAndCharsets) {
  HttpTestServer server;
  server.route("GET", "/teapot", [](auto&, httplib::Response& res) {
    res.status = 418;
    res.set_content("short and stout", "text/plain");
  });
  // 0xE9 is é in ISO-8859-1 but not valid UTF-8 by itself, so text() has to honour the charset,
  // including its quoted form.
  server.route("GET", "/latin1",
               [](auto&, httplib::Response& res) { res.set_content("caf\xE9", "text/plain; charset=\"ISO-8859-1\""); });
  server.route("GET", "/broken", [](auto&, httplib::Response& res) {
    // The literal is split because \xFFb would be read as one hex escape. With no charset given
    // the body is taken as UTF-8, and the bad byte becomes U+FFFD.
    res.set_content(
        "a\xFF"
        "b",
        "text/plain");
  });
  server.route("GET", "/notjson", [](auto&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
  HttpClient client;

  auto teapot = client.send(Request::get(server.url("/teapot")));
  // A 418 is still a successful call. Callers have to ask is_success() to tell it from a good
  // answer.
  ASSERT_TRUE(teapot);
  EXPECT_FALSE(teapot->is_success());
  EXPECT_EQ(teapot->status_text(), "418 I'm a teapot");
  EXPECT_EQ(teapot->text(), "short and stout");

  EXPECT_EQ(client.send(Request::get(server.url("/latin1")))->text(), "café");
  EXPECT_EQ(client.send(Request::get(server.url("/broken")))->text(), "a\uFFFDb");

  // A body that is not JSON gives an error value with a fixed prefix instead of an exception.
  auto json = client.send(Request::get(server.url("/notjson")))->json();
  ASSERT_FALSE(json);
  EXPECT_TRUE(json.error().what().starts_with("error decoding response body: ")) << json.error().what();
}

TEST(HttpClient, StreamsTwoHundredBodiesChunkByChunk) {
  HttpTestServer server;
  server.route("GET", "/stream", [](auto&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
      for (const char* piece : {"one ", "two ", "three"}) {
        sink.write(piece, std::strlen(piece));
        // The pause makes it likely that the pieces travel separately, but the network may still
        // join them, so the test requires at least one call and not exactly three.
        std::this_thread::sleep_for(5ms);
      }
      sink.done();
      return true;
    });
  });
  server.route("GET", "/error", [](auto&, httplib::Response& res) {
    res.status = 500;
    res.set_content("whole error body", "text/plain");
  });
  HttpClient client;

  std::string streamed;
  int calls = 0;
  const std::thread::id caller = std::this_thread::get_id();
  auto ok = client.send_streaming(Request::get(server.url("/stream")), [&](std::string_view chunk) {
    // The sink runs on the thread that called send_streaming, so it may touch the caller's
    // variables without a lock.
    EXPECT_EQ(std::this_thread::get_id(), caller);
    streamed += chunk;
    ++calls;
    return true;
  });
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_EQ(streamed, "one two three");
  EXPECT_GE(calls, 1);
  // Streamed bytes go to the sink alone and are not collected a second time in the response.
  EXPECT_EQ(ok->body, "");

  calls = 0;
  auto err = client.send_streaming(Request::get(server.url("/error")), [&](std::string_view) {
    ++calls;
    return true;
  });
  ASSERT_TRUE(err);
  // A body with an error status bypasses the sink and is gathered in the response, so a sink never
  // has to tell an error page from real data.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(err->status, 500);
  EXPECT_EQ(err->body, "whole error body");

  // A sink that stops after the first piece ends the call successfully.
  std::string first;
  auto stopped = client.send_streaming(Request::get(server.url("/stream")), [&](std::string_view chunk) {
    first += chunk;
    return false;
  });
  ASSERT_TRUE(stopped) << stopped.error().what();
  // Chunk borders are not fixed, so the test checks for a prefix and does not expect exactly "one
  // ".
  EXPECT_TRUE(std::string("one two three").starts_with(first));
  EXPECT_NE(first, "one two three");
}

TEST(HttpClient, ErrorBodiesAreCutAtTheirCapAndNotReadFurther) {
  // An error answer without a stated length that never ends: only the cap
  // ends the call (the time-out is a backstop that fails the test instead of
  // hanging it).
  HttpTestServer server;
  // Raised by the callback that runs when the server lets go of an endless answer, which shows
  // that the client really left.
  std::atomic<int> endless_ended{0};
  server.route("GET", "/endless", [&](auto&, httplib::Response& res) {
    res.status = 503;
    res.set_chunked_content_provider(
        "text/plain",
        [](size_t offset, httplib::DataSink& sink) {
          // The letter follows from the offset, so misplaced or lost bytes would show: offset 0
          // gives 'a', 20000 gives 'c', and after 26 pieces the letters start over.
          std::string piece(10000, static_cast<char>('a' + (offset / 10000) % 26));
          return sink.write(piece.data(), piece.size());
        },
        [&](bool) { endless_ended.fetch_add(1); });
  });
  std::string expected;
  // Rebuilds the same pattern in whole pieces until it reaches the cap, then trims the overshoot.
  // Its letters must stay in step with the /endless route.
  for (std::size_t i = 0; expected.size() < kErrorBodyMaxBytes; ++i) expected += std::string(10000, 'a' + i % 26);
  expected.resize(kErrorBodyMaxBytes);
  // A body of exactly the cap's size must come back complete, which guards against an off-by-one
  // at the limit.
  server.route("GET", "/exact", [&](auto&, httplib::Response& res) {
    res.status = 400;
    res.set_content(expected, "text/plain");
  });
  HttpClient client;

  struct Case {
    const char* name;
    bool streaming;
    const char* path;
    int status;
  };
  for (const Case& c : {Case{"send", false, "/endless", 503}, Case{"send_streaming", true, "/endless", 503},
                        Case{"send, a body of the cap's size", false, "/exact", 400}}) {
    SCOPED_TRACE(c.name);
    const auto request = Request::get(server.url(c.path)).timeout(20s);
    auto got = c.streaming ? client.send_streaming(request,
                                                   [](std::string_view) {
                                                     ADD_FAILURE() << "an error body reached the sink";
                                                     return true;
                                                   })
                           : client.send(request);
    ASSERT_TRUE(got) << got.error().what();
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->body.size(), kErrorBodyMaxBytes);
    // Uses EXPECT_TRUE with == so that a failure does not print both large bodies.
    EXPECT_TRUE(got->body == expected) << "the body is not the first bytes sent";
  }
  // The client left both endless answers; the server saw each end.
  EXPECT_TRUE(test::eventually([&] { return endless_ended.load() == 2; }, 20s)) << endless_ended.load();
}

TEST(HttpClient, TransportFailuresSayWhyBeforeWhere) {
  // Accepts no conversation: a request sent here gets no answer, so only a time-out or a cancel
  // can end it.
  test::SilentListener silent;
  const std::string refusing = "127.0.0.1:" + std::to_string(test::closed_port());
  const std::string quiet = "127.0.0.1:" + std::to_string(silent.port());
  CancelToken cancelled;
  cancelled.cancel();
  struct Case {
    const char* name;
    Request request;
    std::string text;
    ErrorKind kind;
    bool warns;  // a line with the whole URL at WARN
  };
  // The text gives the reason first, then host and port in brackets, without the path. The whole
  // URL appears in the WARN line instead. A cancel is the caller's own wish and logs nothing. A
  // file: URL has no host, so the bracket holds the URL itself.
  const Case cases[] = {
      {"refused", Request::get("http://" + refusing + "/openai/v1/audio/transcriptions"),
       "Couldn't connect to server (" + refusing + ")", ErrorKind::Other, true},
      {"no answer in time", Request::post(silent.url("/openai/v1/audio/transcriptions")).timeout(200ms),
       "Request timed out (" + quiet + ")", ErrorKind::Timeout, true},
      {"cancelled before sending", Request::get(silent.url("/v1/models")).cancel_token(cancelled),
       "Request cancelled (" + quiet + ")", ErrorKind::Cancelled, false},
      {"not http", Request::get("file:///etc/passwd"), "Unsupported protocol (file:///etc/passwd)", ErrorKind::Other,
       true},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture logs;
    auto r = client.send(c.request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), c.text);
    EXPECT_EQ(r.error().kind(), c.kind);
    // The log line starts with the method. The cases use just GET and POST, so two names are
    // enough.
    const std::string method = c.request.method() == Method::post ? "POST " : "GET ";
    EXPECT_EQ(logs.matching("WARN quor_varnu::net: " + method + c.request.url() + " failed: ").size(),
              c.warns ? 1u : 0u)
        << testing::PrintToString(logs.lines());
  }
}

TEST(HttpClient, AStreamCutShortFailsAfterItsChunks) {
  HttpTestServer server;
  server.route("GET", "/cut", [](auto&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("partial", 7);
      return false;  // drops the connection before the last chunk
    });
  });
  HttpClient client;
  std::string got;
  auto cut = client.send_streaming(Request::get(server.url("/cut")), [&](std::string_view c) {
    got += c;
    return true;
  });
  ASSERT_FALSE(cut);
  // The chunk was delivered before the failure was known, so a caller must be ready to discard or
  // keep partial data when the call then fails.
  EXPECT_EQ(got, "partial");
  // Only the ending is compared, because the wording of a dropped connection is not fixed here.
  EXPECT_TRUE(cut.error().what().ends_with(" (127.0.0.1:" + std::to_string(server.port()) + ")")) << cut.error().what();
}

TEST(HttpClient, CancelStopsAStalledRequestAndAStalledUpload) {
  test::SilentListener silent;
  HttpClient client;
  struct Case {
    const char* name;
    std::size_t upload_bytes;
  };
  // Covers both directions. Zero means no body, so the client waits for an answer; 16u << 20 is
  // 16777216 bytes, large enough to get stuck while nobody reads the other end.
  for (const Case c : {Case{"waiting for an answer", 0}, Case{"uploading", 16u << 20}}) {
    CancelToken token;
    // The 30 s limit lies far beyond the cancel at 50 ms, so an error of kind Cancelled cannot be
    // a time-out in disguise.
    auto req = Request::post(silent.url("/x")).timeout(30s).cancel_token(token);
    if (c.upload_bytes) req.multipart({FormPart::file("file", std::string(c.upload_bytes, 'a'), "a.wav", "audio/wav")});
    std::thread canceller([&] {
      std::this_thread::sleep_for(50ms);
      token.cancel();
    });
    auto r = client.send(req);
    // Joined before the assertion: ASSERT returns from the function on failure, and destroying a
    // joinable std::thread ends the whole program.
    canceller.join();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().what(), "Request cancelled (127.0.0.1:" + std::to_string(silent.port()) + ")") << c.name;
    EXPECT_EQ(r.error().kind(), ErrorKind::Cancelled) << c.name;
  }

  // A token cancelled beforehand sends nothing.
  CancelToken done;
  done.cancel();
  auto early = client.send(Request::get(silent.url("/")).cancel_token(done));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().kind(), ErrorKind::Cancelled);
}

TEST(HttpClient, ReusesConnectionsAcrossThreads) {
  // Runs over plain HTTP and TLS, since a lost TLS connection would also cost a new handshake.
  for (const bool tls : {false, true}) {
    HttpTestServer server(tls);
    server.route("GET", "/", [](auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.route("POST", "/p", [](auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    ClientOptions options;
    if (tls) options.ca_file = test::TestCertificate::get().cert_file;
    HttpClient client(options);

    ASSERT_TRUE(client.send(Request::head(server.url("/")).timeout(5s)));
    std::thread other([&] { EXPECT_TRUE(client.send(Request::post(server.url("/p")).json({{"a", 1}}))); });
    // Joining here keeps the requests one at a time. Two at once could rightly need a second
    // connection and would break the count of 1.
    other.join();
    ASSERT_TRUE(client.send(Request::get(server.url("/"))));
    EXPECT_EQ(server.requests().size(), 3u);
    // Three requests with different methods, one of them from another thread, share one
    // connection: the pool belongs to the client and not to a thread.
    EXPECT_EQ(server.connections(), 1u) << (tls ? "https" : "http");
  }
}

// Voluntary context switches of this process's one thread named `name`, or
// -1 when there is not exactly one.
long switches_of_thread(const std::string& name) {
  long found = -1;
  int count = 0;
  // Linux lists each thread of the process as a folder here, with its name in comm and its
  // counters in status.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    ++count;
    std::ifstream status(task.path() / "status");
    // A line such as "voluntary_ctxt_switches: 42" is cut after the colon and stol skips the
    // blank, giving 42. Matching the start of the line keeps out the nonvoluntary counter.
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:")) found = std::stol(line.substr(line.find(':') + 1));
  }
  // With two threads of that name the figure could belong to either, so it is discarded. It also
  // stays -1 if the thread ended before its status was read.
  return count == 1 ? found : -1;
}

TEST(HttpClient, TransferThreadSleepsWhileIdle) {
  HttpTestServer server;
  server.route("GET", "/", [](auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  HttpClient client;
  ASSERT_TRUE(client.send(Request::get(server.url("/"))));  // a kept-alive connection stays in the pool
  // The thread finishes its bookkeeping after the answer was handed over
  // (and a loaded machine may run it late): count only once it has settled.
  std::this_thread::sleep_for(500ms);

  const long before = switches_of_thread("quor-http");
  // Without this check a missing thread would give -1 on both readings, and the comparison below
  // would pass without measuring anything.
  ASSERT_GE(before, 0) << "no transfer thread named quor-http";
  // A thread that polled, even once a second, would wake at least twice in
  // this stretch; an idle one sleeps through it (one late wake-up of its
  // bookkeeping is tolerated).
  std::this_thread::sleep_for(2500ms);
  EXPECT_LE(switches_of_thread("quor-http") - before, 1) << "the idle transfer thread keeps waking up";

  // Woken by the next request, which it serves on the same connection.
  ASSERT_TRUE(client.send(Request::get(server.url("/"))));
  EXPECT_EQ(server.connections(), 1u);
}

TEST(HttpClient, VerifiesTlsCertificates) {
  HttpTestServer server(true);
  server.route("GET", "/", [](auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  HttpClient system_trust;  // does not know the test's own certificate authority
  auto r = system_trust.send(Request::get(server.url("/")));
  ASSERT_FALSE(r);
  // The certificate is refused during the handshake, so the request, with whatever headers it
  // carries, never reaches the server.
  EXPECT_TRUE(server.requests().empty());

  // This client knows the authority, so the next request tests the address alone: a known issuer
  // is not enough if the certificate does not cover the host in the URL.
  HttpClient trusting({.ca_file = test::TestCertificate::get().cert_file});
  auto wrong_name = trusting.send(Request::get("https://127.0.0.2:" + std::to_string(server.port()) + "/"));
  EXPECT_FALSE(wrong_name);
}

TEST(HttpClient, AuthorizationNeverFollowsARedirectToAnotherHost) {
  HttpTestServer a, b;
  struct Case {
    const char* name;
    std::string target;
    bool keeps_auth;
  };
  // An origin is scheme, host and port together. The last target reaches the same server as the
  // first under the name localhost, and that alone is enough to drop the credentials.
  const Case cases[] = {
      {"same origin", a.url("/final"), true},
      {"other port", b.url("/final"), false},
      {"other host name", "http://localhost:" + std::to_string(a.port()) + "/final", false},
  };
  for (const auto& c : cases) {
    // Finds the receiving server by looking for b's port number in the target; anything else leads
    // back to a.
    HttpTestServer* target_server = c.target.find(std::to_string(b.port())) != std::string::npos ? &b : &a;
    // Registered anew for each case. The handler refers to c of the current round, so it must not
    // be called after that round ends.
    a.route("GET", "/start", [&](auto&, httplib::Response& res) { res.set_redirect(c.target, 302); });
    target_server->route("GET", "/final", [](auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    HttpClient client;
    auto r = client.send(Request::get(a.url("/start")).bearer_auth("secret").header("X-Other", "kept"));
    ASSERT_TRUE(r) << c.name << ": " << r.error().what();
    ASSERT_EQ(r->status, 200) << c.name;
    const auto reqs = target_server->requests();
    ASSERT_FALSE(reqs.empty());
    // Server a keeps its record across cases and also logs /start, so only the latest entry
    // belongs to this redirect.
    const auto& last = reqs.back();
    EXPECT_EQ(last.path, "/final");
    EXPECT_EQ(last.has_header("Authorization"), c.keeps_auth) << c.name;
    // Ordinary headers do cross to another host; the rule covers Authorization and is not a
    // general stripping of headers.
    EXPECT_EQ(last.header("X-Other"), "kept") << c.name;
  }
}

TEST(HttpClient, ControlCharactersInHeadersAreRefusedBeforeSending) {
  HttpTestServer server;
  HttpClient client;
  // CR LF would end the header line and let the rest pass as a header of its own. The third string
  // is built with an explicit length, because the plain constructor would stop at the NUL and lose
  // the case. 0x7F is DEL, a control character above the printable range.
  for (const std::string& key :
       {std::string("sk-1\r\nX-Injected: 1"), std::string("sk-1\n"), std::string("sk\0x", 4), std::string("sk\x7F")}) {
    auto r = client.send(Request::post(server.url("/p")).bearer_auth(key).json({}));
    ASSERT_FALSE(r);
    // The message names the header but not its value, so the key does not end up in error texts.
    EXPECT_EQ(r.error().what(), "HTTP header 'Authorization' contains a control character; request not sent");
  }
  // Header names are checked too: a space is not allowed in one.
  EXPECT_FALSE(client.send(Request::get(server.url("/")).header("Bad Name", "v")));
  // None of the five requests left the client, so the check happens before sending and not on the
  // server's side.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quor::net
