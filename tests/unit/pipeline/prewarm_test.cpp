/*
 * Runs the connection pre-warm against a local HTTP server and judges it by the requests the
 * server recorded and the debug lines it logged. The fixture owns the server, one HTTP client and
 * the log capture, so the requests of a test share the client's pooled connections. The tests
 * cover which services are contacted, whether a later upload reuses the connection, and how
 * failures end.
 */
#include "pipeline/prewarm.h"

#include <gtest/gtest.h>

#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace quor::pipeline {
namespace {

using namespace std::chrono_literals;

class Prewarm : public ::testing::Test {
 protected:
  Prewarm() {
    // The pre-warm logs at DEBUG only; let this module's lines through.
    log::init({log::parse_directives("quor_varnu::pipeline::prewarm=debug"), std::nullopt, false});
    server_.route("GET", "/openai/v1/audio/transcriptions", [](auto&, httplib::Response& res) { res.status = 405; });
    server_.route("GET", "/v1/audio/transcriptions", [](auto&, httplib::Response& res) { res.status = 405; });
    server_.route("GET", "/llm/v1", [](auto&, httplib::Response& res) { res.status = 404; });
  }
  // Puts logging back without directives, so the debug level set for this fixture does not carry
  // over to later tests.
  ~Prewarm() override { log::init({{}, std::nullopt, false}); }

  stt::SttEndpoints endpoints() const { return {server_.url(), server_.url()}; }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  test::HttpTestServer server_;
  net::HttpClient client_;
  test::LogCapture logs_;
};

TEST_F(Prewarm, SendsOneHeadPerServiceWithoutKeys) {
  struct Case {
    const char* provider;
    bool polish;
    std::vector<std::string> requests;
    // A contacted service logs two lines, one at the start and one on completion: two services
    // give 4, one gives 2. A skipped pre-warm logs a single line.
    std::size_t debug_lines;
  };
  const Case cases[] = {
      {"groq-whisper", true, {"HEAD /openai/v1/audio/transcriptions", "HEAD /llm/v1"}, 4},
      {"openai-whisper", false, {"HEAD /v1/audio/transcriptions"}, 2},
      {"", true, {}, 1},
      {"Groq-Whisper", true, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    ZodConfig settings;
    settings.stt_provider = c.provider;
    settings.polish_enabled = c.polish;
    settings.stt_api_key = "stt-secret";
    settings.llm_api_key = "llm-secret";
    settings.llm_base_url = server_.url("/llm/v1");
    // The server's request list grows across cases while the log is cleared, so the earlier count
    // marks where this case begins: the second case starts at 2.
    const auto before = server_.requests().size();
    logs_.clear();
    prewarm_connections(client_, settings, endpoints());
    auto got = paths();
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(before), got.end()), c.requests);
    for (const auto& r : server_.requests()) EXPECT_FALSE(r.has_header("Authorization"));
    EXPECT_EQ(logs_.lines().size(), c.debug_lines);
  }
  // The log holds only the last case here. Provider names are matched with their case, and an
  // unknown one also skips the LLM request although polishing is on.
  EXPECT_TRUE(
      logs_.contains("DEBUG quor_varnu::pipeline::prewarm: Unknown STT provider 'Groq-Whisper', skipping pre-warm"));
}

TEST_F(Prewarm, TheWarmedConnectionServesTheUpload) {
  ZodConfig settings;
  settings.polish_enabled = false;
  prewarm_connections(client_, settings, endpoints());
  ASSERT_TRUE(client_.send(net::Request::post(server_.url("/openai/v1/audio/transcriptions")).body("x", "text/plain")));
  EXPECT_EQ(server_.requests().size(), 2u);
  // One HEAD and one POST over a single connection: the pre-warm has to hand its connection back
  // to the client's pool for the POST to find it.
  EXPECT_EQ(server_.connections(), 1u);
  EXPECT_TRUE(logs_.contains("Pre-warming HTTP connection to " + server_.url("/openai/v1/audio/transcriptions")));
  EXPECT_TRUE(logs_.contains("STT connection pre-warm complete"));
}

TEST_F(Prewarm, UnreachableServicesEndQuietly) {
  test::SilentListener silent;
  ZodConfig settings;
  settings.llm_base_url = "not a url";
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::closed_port());
  // Neither a listener that gives no answer within 100 ms nor a malformed LLM URL may escape as an
  // error; both still reach their completion line.
  prewarm_connections(client_, settings, {silent.url(), refused}, 100ms);
  EXPECT_TRUE(logs_.contains("STT connection pre-warm complete"));
  EXPECT_TRUE(logs_.contains("LLM connection pre-warm complete"));
}

}  // namespace
}  // namespace quor::pipeline
