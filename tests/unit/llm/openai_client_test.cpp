/*
 * Runs OpenAiProvider against a local HTTP server and checks both directions: the request as the
 * server received it, and the answer, the streamed pieces or the error the caller gets back. A
 * test stores the next answer with reply(), calls polish() and then looks at the recorded
 * requests. Passing a sink asks for a stream, passing none asks for a single JSON body. The server
 * answers on another thread while polish() waits, so the stored reply is guarded by a mutex.
 */
#include "llm/openai.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "llm/scene.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace quor::llm {
namespace {

using namespace std::chrono_literals;

// The server's answer to one chat request.
struct Reply {
  int status = 200;
  std::vector<std::string> pieces;  // written one by one as chunks of the body
  bool cut = false;                 // drop the connection after the pieces
  std::string content_type = "text/event-stream";
};

// Builds one server-sent event; the blank line at its end closes it. In nlohmann's brace notation
// a list of pairs that begin with strings becomes an object, and the additional braces make
// "choices" an array holding one such object.
std::string event(const nlohmann::json& delta) {
  return "data: " + nlohmann::json{{"choices", {{{"index", 0}, {"delta", delta}}}}}.dump() + "\n\n";
}

class OpenAiClient : public ::testing::Test {
 protected:
  OpenAiClient() {
    server_.route("POST", "/v1/chat/completions", [this](const test::ReceivedRequest&, httplib::Response& res) {
      Reply r;
      {
        // The reply is copied under the lock and used outside it, so reply() does not have to wait
        // while an answer is being sent.
        std::lock_guard lock(mu_);
        r = reply_;
      }
      res.status = r.status;
      // Several pieces or a cut need the chunked form below; anything else goes out as an ordinary
      // complete body.
      if (r.pieces.size() <= 1 && !r.cut) {
        res.set_content(r.pieces.empty() ? std::string() : r.pieces[0], r.content_type.c_str());
        return;
      }
      // The provider runs after this handler has returned, so it captures its own copy of the
      // reply.
      res.set_chunked_content_provider(r.content_type.c_str(), [r](size_t, httplib::DataSink& sink) {
        for (const auto& p : r.pieces) {
          sink.write(p.data(), p.size());
          std::this_thread::sleep_for(1ms);  // separate network chunks
        }
        // Returning false makes the server give up the body without the closing chunk, which the
        // client sees as a broken transfer. done() writes that closing chunk.
        if (r.cut) return false;
        sink.done();
        return true;
      });
    });
  }

  void reply(Reply r) {
    std::lock_guard lock(mu_);
    reply_ = std::move(r);
  }
  LlmConfig config() const { return {"llm-key", "model-a", server_.url("/v1"), 0.2, 512}; }
  PolishRequest request() const {
    return {"hello there", {{"Kubernetes", std::nullopt}}, "en", std::nullopt, std::nullopt, false, ZodDera::Chat};
  }
  // Reads the latest recorded request, so it has to follow the polish() call it is meant to check.
  nlohmann::json last_body() const { return nlohmann::json::parse(server_.requests().back().body); }

  test::HttpTestServer server_;
  std::shared_ptr<net::HttpClient> client_ = std::make_shared<net::HttpClient>();
  OpenAiProvider provider_{client_};
  std::mutex mu_;
  Reply reply_;
};

TEST_F(OpenAiClient, BuildsTheMessagesAndTheBody) {
  // reply_ stays in force until the next reply(), so this one answer serves all the rows.
  reply({200, {R"({"choices":[{"message":{"content":"Hello there"}}]})"}, false, "application/json"});
  struct Case {
    const char* name;
    std::optional<std::string> selection;
    std::optional<std::string> system_prompt;
    double temperature;
  };
  const Case cases[] = {
      {"built prompt", std::nullopt, std::nullopt, 0.2},
      {"selection", "  the selected\ntext ", std::nullopt, 0.2},
      {"blank selection", " \n\t", std::nullopt, 0.2},
      {"own system prompt", std::nullopt, "You are a test.", 0.2},
      {"non-finite temperature", std::nullopt, std::nullopt, std::nan("")},
  };
  for (const auto& c : cases) {
    auto cfg = config();
    cfg.temperature = c.temperature;
    auto req = request();
    req.selected_text = c.selection;
    req.system_prompt = c.system_prompt;
    auto r = provider_.polish(cfg, req, nullptr);
    ASSERT_TRUE(r) << c.name << ": " << r.error().what();
    EXPECT_EQ(*r, "Hello there");

    const auto http = server_.requests().back();
    EXPECT_EQ(http.header("Authorization"), "Bearer llm-key");
    EXPECT_EQ(http.header("Content-Type"), "application/json");
    const auto body = last_body();
    EXPECT_EQ(body["model"], "model-a");
    EXPECT_EQ(body["max_tokens"], 512);
    EXPECT_EQ(body["stream"], false);
    if (std::isfinite(c.temperature)) {
      EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
    } else {
      // JSON has no notation for NaN; nlohmann writes a non-finite number as null.
      EXPECT_TRUE(body["temperature"].is_null()) << c.name;
    }

    // A selection of nothing but white space counts as none. Any other is sent as given: the outer
    // spaces of "  the selected\ntext " are still there between the tags.
    const bool has_selection = c.selection && c.selection->find_first_not_of(" \n\t") != std::string::npos;
    // The prompt is built here from the same request fields, so the comparison shows that the
    // provider passes them on correctly; it does not pin the wording. A prompt given in the
    // request replaces the built one entirely.
    const std::string expected_system =
        c.system_prompt ? *c.system_prompt : build_system_prompt(ZodDera::Chat, req.words, false, "en", has_selection);
    // The arrays are compared as a whole, so the order counts too: system prompt, then the
    // selection if there is one, then the transcription.
    nlohmann::json expected = nlohmann::json::array();
    expected.push_back({{"role", "system"}, {"content", expected_system}});
    if (has_selection)
      expected.push_back({{"role", "user"}, {"content", "<selected_text>\n" + *c.selection + "\n</selected_text>"}});
    expected.push_back({{"role", "user"}, {"content", "<transcription>\nhello there\n</transcription>"}});
    EXPECT_EQ(body["messages"], expected) << c.name;
  }

  // The base URL is joined as written: a trailing slash doubles.
  auto cfg = config();
  cfg.base_url = server_.url("/v1/");
  auto r = provider_.polish(cfg, request(), nullptr);
  ASSERT_FALSE(r);
  // No route matches the doubled slash. The body of the 404 is empty, so the text ends right after
  // the colon and space.
  EXPECT_EQ(r.error().what(), "LLM_ERR[http] 404 Not Found: ");
  EXPECT_EQ(server_.requests().back().path, "/v1//chat/completions");
}

TEST_F(OpenAiClient, StreamsContentToTheSink) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> sunk;
    std::string answer;
  };
  const std::string both = event({{"content", "Hel"}}) + event({{"content", "lo"}});
  std::vector<std::string> byte_by_byte;
  for (char ch : event({{"content", "Hi"}}) + "data: [DONE]\n") byte_by_byte.emplace_back(1, ch);
  // A line is used once its line feed has arrived, and only if it starts with "data: " including
  // the space; that is why "lost" and "x" are missing from the expected pieces. In the first row,
  // substr(0, 17) cuts right after "choices": in the first event, so its JSON arrives in two
  // chunks. Empty content does not reach the sink.
  const Case cases[] = {
      {"events split across chunks", {both.substr(0, 17), both.substr(17), "data: [DONE]\n\n"}, {"Hel", "lo"}, "Hello"},
      {"CRLF and comments",
       {": keep-alive\r\n", "event: delta\r\n", "data: {\"choices\":[{\"delta\":{\"content\":\"A\"}}]}\r\n\r\n",
        "data: [DONE]\r\n"},
       {"A"},
       "A"},
      {"byte by byte", byte_by_byte, {"Hi"}, "Hi"},
      {"empty content and no blank after the colon",
       {event({{"content", ""}}), "data:{\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n", event({{"content", "B"}})},
       {"B"},
       "B"},
      {"nothing read after DONE", {event({{"content", "C"}}), "data: [DONE]\n", event({{"content", "D"}})}, {"C"}, "C"},
      {"no DONE and no final line feed",
       {event({{"content", "E"}}), "data: {\"choices\":[{\"delta\":{\"content\":\"lost\"}}]}"},
       {"E"},
       "E"},
      {"garbage events are skipped",
       {"data: not json\n", "data: {\"choices\":[]}\n", "data: {\"choices\":[{\"delta\":5}]}\n",
        event({{"content", "F"}})},
       {"F"},
       "F"},
  };
  for (const auto& c : cases) {
    reply({200, c.pieces});
    std::vector<std::string> sunk;
    // The piece is only a view, so it is copied into a string that outlasts the callback.
    auto r = provider_.polish(config(), request(), [&](std::string_view p) { sunk.emplace_back(p); });
    ASSERT_TRUE(r) << c.name << ": " << r.error().what();
    EXPECT_EQ(*r, c.answer) << c.name;
    EXPECT_EQ(sunk, c.sunk) << c.name;
    EXPECT_EQ(last_body()["stream"], true);
  }
}

TEST_F(OpenAiClient, ReasoningStandsInOnlyWhenContentIsEmpty) {
  test::LogCapture logs;
  reply(
      {200, {event({{"reasoning_content", "Thinking "}}), event({{"reasoning_content", "aloud"}}), "data: [DONE]\n"}});
  int calls = 0;
  auto r = provider_.polish(config(), request(), [&](std::string_view) { ++calls; });
  ASSERT_TRUE(r);
  // The reasoning is gathered over both events, 9 + 5 = 14 characters, the number in the log line.
  // It comes back as the result only; the sink is not called, because during the stream content
  // might still follow.
  EXPECT_EQ(*r, "Thinking aloud");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(
      logs.contains("WARN quor_varnu::llm::openai: LLM content empty, using reasoning_content (14 chars) as output"));

  reply({200, {event({{"content", "Answer"}, {"reasoning_content", "hidden"}}), "data: [DONE]\n"}});
  // As soon as there is content, the reasoning is dropped and not appended.
  EXPECT_EQ(provider_.polish(config(), request(), [](std::string_view) {}).value(), "Answer");

  // With neither content nor reasoning, a stream is an error, even though the status was 200.
  reply({200, {event({{"role", "assistant"}}), "data: [DONE]\n"}});
  auto empty = provider_.polish(config(), request(), [](std::string_view) {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what(), "LLM_ERR[empty] model returned no text");
  EXPECT_TRUE(
      logs.contains("ERROR quor_varnu::llm::openai: LLM streaming returned no content and no reasoning_content"));
}

TEST_F(OpenAiClient, FailingStatusesCarryTheirKind) {
  const std::string body500(500, 'e');
  // The error text keeps 200 characters of the body. Here the 200th is "ё", two bytes in UTF-8, so
  // a cut at 200 bytes would split it.
  const std::string multibyte = std::string(199, 'a') + "ё" + "rest";
  struct Case {
    int status;
    std::string body;
    std::string error;
    ErrorKind kind;
  };
  const Case cases[] = {
      {401, body500, "LLM_ERR[auth] 401 Unauthorized: " + std::string(200, 'e'), ErrorKind::Auth},
      {403, "no", "LLM_ERR[auth] 403 Forbidden: no", ErrorKind::Auth},
      {429, "slow", "LLM_ERR[rate] 429 Too Many Requests: slow", ErrorKind::RateLimited},
      {500, "", "LLM_ERR[http] 500 Internal Server Error: ", ErrorKind::Other},
      {404, multibyte, "LLM_ERR[http] 404 Not Found: " + std::string(199, 'a') + "ё", ErrorKind::Other},
      {599, "x", "LLM_ERR[http] 599 <unknown status code>: x", ErrorKind::Other},
  };
  for (const auto& c : cases) {
    reply({c.status, {c.body}, false, "text/plain"});
    // A failing status gives the same error in both modes, and its body is not taken for stream
    // data, so the sink stays silent.
    for (const bool stream : {false, true}) {
      int calls = 0;
      LlmChunkSink sink = [&](std::string_view) { ++calls; };
      auto r = provider_.polish(config(), request(), stream ? sink : LlmChunkSink());
      ASSERT_FALSE(r) << c.status;
      EXPECT_EQ(r.error().what(), c.error);
      EXPECT_EQ(r.error().kind(), c.kind) << c.status;
      EXPECT_EQ(calls, 0);
    }
  }
}

TEST_F(OpenAiClient, NonStreamingAnswersAndTransportFailures) {
  test::LogCapture logs;
  reply({200, {R"({"choices":[{"message":{"content":""}}],"id":"x"})"}, false, "application/json"});
  auto empty = provider_.polish(config(), request(), nullptr);
  // Without a stream, empty content is a success with an empty string, unlike the "[empty]" error
  // of a stream that brings no text.
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_TRUE(logs.contains(
      R"(LLM non-streaming returned empty content, full response: {"choices":[{"message":{"content":""}}],"id":"x"})"));

  reply({200, {"<html>gateway</html>"}, false, "text/html"});
  auto not_json = provider_.polish(config(), request(), nullptr);
  ASSERT_FALSE(not_json);
  EXPECT_TRUE(not_json.error().what().starts_with("error decoding response body")) << not_json.error().what();

  // A stream cut in the middle of an event fails with the client's error.
  reply({200, {event({{"content", "par"}}), "data: {\"choices\":[{\"del"}, true});
  std::vector<std::string> sunk;
  auto cut = provider_.polish(config(), request(), [&](std::string_view p) { sunk.emplace_back(p); });
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().what().ends_with(" (127.0.0.1:" + std::to_string(server_.port()) + ")"))
      << cut.error().what();
  // The piece before the cut had already been handed over, so a caller can hold partial text and
  // still get an error.
  EXPECT_EQ(sunk, std::vector<std::string>{"par"});

  auto cfg = config();
  const std::string refusing = "127.0.0.1:" + std::to_string(test::closed_port());
  cfg.base_url = "http://" + refusing + "/v1";
  auto refused = provider_.polish(cfg, request(), nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what(), "Couldn't connect to server (" + refusing + ")");

  test::SilentListener silent;
  // Shares the client and has its own limit of 200 ms, so the test does not have to sit out the
  // default one.
  OpenAiProvider impatient(client_, 200ms);
  cfg.base_url = silent.url("/v1");
  auto stalled = impatient.polish(cfg, request(), [](std::string_view) {});
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().what().find("timed out") != std::string::npos) << stalled.error().what();

  // A key with a line break never reaches a header.
  cfg = config();
  cfg.api_key = "key\r\nX-Evil: 1";
  // An unchanged count afterwards shows that the call failed before anything was sent, not that
  // the server turned it down.
  const auto before = server_.requests().size();
  auto injected = provider_.polish(cfg, request(), nullptr);
  ASSERT_FALSE(injected);
  EXPECT_EQ(server_.requests().size(), before);
}

TEST(OpenAiProviderFactory, NamesItselfOpenAi) {
  EXPECT_EQ(create_llm_provider()->name(), "OpenAI");
}

}  // namespace
}  // namespace quor::llm
