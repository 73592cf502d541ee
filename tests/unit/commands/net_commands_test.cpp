/*
 * Runs the network commands against local HTTP servers and checks both the answer to the page and
 * the exact requests the servers received. The fixture registers the commands on a dispatcher that
 * runs tasks inline, so call() has its answer as soon as dispatch() returns, while call_with()
 * does the same on a second dispatcher with altered dependencies or options. Route handlers often
 * read a status or body captured by reference, which the test changes between calls. Many tests
 * also require that no request was sent at all, so refusals must come before the network.
 */
#include "commands/net_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "commands/command_table.h"
#include "storage/config_manager.h"
#include "support/fake_credential_store.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace quor::commands {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;
using test::ReceivedRequest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Answers now() from a script; the last time repeats.
class ScriptedClock final : public runtime::Clock {
 public:
  // Replaces whatever was left of an earlier script, so one test can time several commands in
  // turn.
  void script(std::deque<std::chrono::steady_clock::time_point> times) {
    std::lock_guard lock(mu_);
    times_ = std::move(times);
  }
  [[nodiscard]] std::chrono::steady_clock::time_point now() const override {
    std::lock_guard lock(mu_);
    // Without a script the real time is returned, so tests that do not measure anything need not
    // set one.
    if (times_.empty()) return std::chrono::steady_clock::now();
    auto t = times_.front();
    // The last time is kept, so the queue does not run empty and fall back to real time. With {t0,
    // t0 + 999us} the first reading is t0 and each later one is t0 + 999us.
    if (times_.size() > 1) times_.pop_front();
    return t;
  }

 private:
  // Both members are mutable because now() is const in the interface but uses up the script.
  mutable std::mutex mu_;
  mutable std::deque<std::chrono::steady_clock::time_point> times_;
};

struct Answer {
  bool ok = false;
  Json value;
};

// Compared byte for byte with what the server receives, so the order of the keys matters as well:
// they stand in alphabetical order, as nlohmann::json writes them by default.
const char* const kChatBody = R"({"max_tokens":1,"messages":[{"content":"hi","role":"user"}],"model":"m-1"})";

// Each test gets its own server, folder and dispatcher, so counts of requests start at zero.
class NetCommands : public ::testing::Test {
 protected:
  NetCommands() {
    // Both speech providers live on one server, and the /oa prefix on the second tells their
    // requests apart by path.
    deps.stt_endpoints = {server.url(), server.url("/oa")};
    options.promo_origin = server.url();
    options.feedback_endpoint = server.url("/feedback");
    options.timeouts = {10s, 10s, 10s, 10s};
    // The options hold a pointer to the clock, so a test can script times after the commands have
    // been registered.
    options.clock = &clock;
    // This comes last, once the endpoints, timeouts and clock are filled in. A test that needs
    // other values registers again through call_with().
    add_network_commands(dispatcher, deps, options);
  }

  // Runs one command through the dispatcher; the pool runs tasks inline, so
  // the answer is in when dispatch() returns.
  Answer call(const std::string& name, Json args) {
    // The responder writes to this local by reference. That works because the task runs inline and
    // is over before the function returns.
    std::optional<Answer> answer;
    auto responder = std::make_shared<Responder>([&](bool ok, Json v) { answer = Answer{ok, std::move(v)}; });
    EXPECT_TRUE(dispatcher.dispatch(Invocation{name, std::move(args), "main", responder}));
    EXPECT_TRUE(answer.has_value()) << name;
    // If no answer came, the line above has already failed the test, and a default Answer lets it
    // go on without reading an empty optional.
    return answer.value_or(Answer{});
  }
  // A second table with other deps or options.
  Answer call_with(const NetworkCommandDeps& d, const NetworkOptions& o, const std::string& name, Json args) {
    Dispatcher other([](std::function<void()> f) {
      f();
      return true;
    });
    // The dispatcher is new on each call, so the names can be registered again without meeting
    // those of the fixture.
    add_network_commands(other, d, o);
    std::optional<Answer> answer;
    auto responder = std::make_shared<Responder>([&](bool ok, Json v) { answer = Answer{ok, std::move(v)}; });
    EXPECT_TRUE(other.dispatch(Invocation{name, std::move(args), "main", responder}));
    return answer.value_or(Answer{});
  }
  void save_config(bool supporter, std::string ui_language) {
    // The stored configuration is loaded first and two fields are changed, so the rest of it is
    // saved back as it was.
    ZodConfig c = config.load().value();
    c.is_supporter = supporter;
    c.ui_language = std::move(ui_language);
    ASSERT_TRUE(config.save(c));
  }

  // The order of these members matters, since C++ initialises them as declared: keys needs store,
  // settings needs tmp, config needs the three before it, and deps needs config. The constructor's
  // body runs after all of them.
  HttpTestServer server;
  test::TempDir tmp;
  test::FakeCredentialStore store;
  ServiceKeys keys{store, [](const std::string&) { return std::optional<std::string>(); }};
  SettingsFile settings{tmp.path()};
  DefaultModelsOnce models{std::optional<DefaultModels>()};
  ConfigManager config{settings, keys, models};
  // The folder is worked out on each call and lies below the temporary folder, so files written
  // there go away with the test.
  NetworkCommandDeps deps{config, [this] { return Result<std::filesystem::path>(tmp / "data"); }, {}, {}, {}};
  ScriptedClock clock;
  NetworkOptions options;
  Dispatcher dispatcher{[](std::function<void()> f) {
    f();
    return true;
  }};
};

TEST_F(NetCommands, AllSevenRunAsTasks) {
  for (const char* name : {"test_stt_connection", "test_llm_connection", "bench_stt_connection", "bench_llm_connection",
                           "fetch_llm_models", "get_promo", "send_feedback"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dispatcher.mode_of(name), RunMode::task);
    // The mode is checked in the static table too, so the registration and the table cannot drift
    // apart.
    EXPECT_EQ(find_command_spec(name)->mode, RunMode::task);
  }
}

TEST_F(NetCommands, ArgumentsAreReadStrictlyBeforeAnyRequest) {
  struct Case {
    const char* name;
    Json args;
    const char* key;
  };
  // The rows cover keys that are missing, null or of a wrong type. The last one differs from the
  // expected key just in the case of one letter, which counts as missing.
  const Case cases[] = {
      {"test_stt_connection", {{"provider", "groq-whisper"}}, "apiKey"},
      {"test_stt_connection", {{"apiKey", nullptr}, {"provider", "groq-whisper"}}, "apiKey"},
      {"bench_stt_connection", {{"apiKey", "k"}, {"provider", 1}}, "provider"},
      {"test_llm_connection", {{"apiKey", "k"}, {"provider", "p"}, {"baseUrl", server.url("/v1")}}, "model"},
      {"bench_llm_connection",
       {{"apiKey", "k"}, {"provider", "p"}, {"baseUrl", Json::array()}, {"model", "m"}},
       "baseUrl"},
      {"fetch_llm_models", {{"apiKey", "k"}}, "baseUrl"},
      {"get_promo", {{"placement", nullptr}}, "placement"},
      {"send_feedback", {{"message", "hello"}, {"zodversion", "1.0"}}, "zodVersion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Answer a = call(c.name, c.args);
    EXPECT_FALSE(a.ok);
    // The expected text is built with an empty reason, so the command and the key are fixed while
    // the explanation after them stays open.
    EXPECT_THAT(a.value.get<std::string>(), StartsWith(invalid_argument_error(c.name, c.key, "")));
  }
  EXPECT_TRUE(server.requests().empty());

  // Keys no parameter names are ignored.
  server.route("POST", "/openai/v1/audio/transcriptions", [](auto&, httplib::Response& res) { res.status = 200; });
  // The surplus key is sent with valid arguments and a route that answers 200, so a failure here
  // could come from nothing but the extra key.
  Answer extra = call("test_stt_connection", {{"apiKey", "k"}, {"provider", "groq-whisper"}, {"limit", 5}});
  EXPECT_TRUE(extra.ok);
  EXPECT_EQ(extra.value, true);
}

// ---------------------------------------------------------------- speech

TEST_F(NetCommands, SpeechChecksComeBeforeAnyRequest) {
  struct Case {
    const char* name;
    const char* key;
    const char* provider;
    // When a value is present the call must succeed with it; otherwise it must fail with the text
    // in error.
    std::optional<Json> value;  // success
    const char* error;
  };
  // The same gap is answered differently by the two commands: for an empty key or provider the
  // test gives false, while the benchmark gives an error. With both empty the benchmark names the
  // provider, so that is checked first. Provider names are compared exactly, so "Groq-Whisper" is
  // unknown.
  const Case cases[] = {
      {"test_stt_connection", "", "groq-whisper", false, nullptr},
      {"test_stt_connection", "k", "", false, nullptr},
      {"test_stt_connection", "k", "Groq-Whisper", std::nullopt, "Unknown STT provider: Groq-Whisper"},
      {"test_stt_connection", "k", "deepgram", std::nullopt, "Unknown STT provider: deepgram"},
      {"bench_stt_connection", "", "", std::nullopt, "No provider specified"},
      {"bench_stt_connection", "", "groq-whisper", std::nullopt, "API key is empty"},
      {"bench_stt_connection", "k", "groq", std::nullopt, "Unknown STT provider: groq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key + " " + c.provider);
    Answer a = call(c.name, {{"apiKey", c.key}, {"provider", c.provider}});
    EXPECT_EQ(a.ok, c.value.has_value());
    EXPECT_EQ(a.value, c.value ? *c.value : Json(c.error));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetCommands, SpeechRequestUploadsATenthOfASecondOfSilence) {
  // The handler reads this by reference, so one route can accept the first request and refuse the
  // following ones.
  int status = 200;
  auto answer = [&](auto&, httplib::Response& res) {
    res.status = status;
    res.set_content(R"({"text":""})", "application/json");
  };
  server.route("POST", "/openai/v1/audio/transcriptions", answer);
  server.route("POST", "/oa/v1/audio/transcriptions", answer);

  struct Case {
    const char* provider;
    const char* path;
    const char* model;
  };
  for (const Case c : {Case{"groq-whisper", "/openai/v1/audio/transcriptions", "whisper-large-v3-turbo"},
                       Case{"openai-whisper", "/oa/v1/audio/transcriptions", "whisper-1"}}) {
    SCOPED_TRACE(c.provider);
    status = 200;
    // The server's list grows through both passes, so each pass remembers where its own requests
    // begin.
    const std::size_t before = server.requests().size();
    Answer a = call("test_stt_connection", {{"apiKey", "sk-test"}, {"provider", c.provider}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, true);
    // A refused key is an ordinary result for the connection test, which answers false. The
    // benchmark has no time to report and fails with the status line instead.
    status = 401;
    EXPECT_EQ(call("test_stt_connection", {{"apiKey", "sk-test"}, {"provider", c.provider}}).value, false);
    Answer bench = call("bench_stt_connection", {{"apiKey", "sk-test"}, {"provider", c.provider}});
    EXPECT_FALSE(bench.ok);
    EXPECT_EQ(bench.value, "HTTP 401 Unauthorized");

    const auto reqs = server.requests();
    // Three requests per provider: the accepted test, the refused test and the benchmark. The
    // first is examined in detail.
    ASSERT_EQ(reqs.size(), before + 3);
    const ReceivedRequest& r = reqs[before];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.header("Authorization"), "Bearer sk-test");
    EXPECT_THAT(r.header("Content-Type"), StartsWith("multipart/form-data"));
    // The parts are checked by position, so the model has to come before the file.
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].name, "model");
    EXPECT_EQ(r.parts[0].data, c.model);
    EXPECT_EQ(r.parts[1].name, "file");
    EXPECT_EQ(r.parts[1].file_name, "test.wav");
    EXPECT_EQ(r.parts[1].content_type, "audio/wav");
    const std::string& wav = r.parts[1].data;
    // A 44-byte WAV header and 3200 bytes of sound make 3244. At 32000 bytes a second, as with
    // 16-bit mono at 16 kHz, that is a tenth of a second.
    ASSERT_EQ(wav.size(), 3244u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The four bytes between the two marks hold the RIFF size field and are not compared here.
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_EQ(wav.substr(44), std::string(3200, '\0'));
  }
}

TEST_F(NetCommands, BenchmarksCountWholeMillisecondsToTheAnswersHead) {
  server.route("POST", "/openai/v1/audio/transcriptions",
               [](auto&, httplib::Response& res) { res.set_content(R"({"text":""})", "application/json"); });
  server.route("POST", "/v1/chat/completions",
               [](auto&, httplib::Response& res) { res.set_content(R"({"choices":[]})", "application/json"); });
  // The starting point is arbitrary, since just the difference between two readings counts.
  const auto t0 = std::chrono::steady_clock::time_point(100s);

  // The two times are the readings at the start and at the end. 1234.5 ms must come out as 1234,
  // so the fraction is cut off and not rounded.
  clock.script({t0, t0 + 1234500us});
  Answer stt = call("bench_stt_connection", {{"apiKey", "k"}, {"provider", "groq-whisper"}});
  EXPECT_TRUE(stt.ok);
  EXPECT_EQ(stt.value, 1234);

  // Anything under a millisecond counts as zero: 999 microseconds give 0, where rounding would
  // give 1.
  clock.script({t0, t0 + 999us});
  Answer llm = call("bench_llm_connection",
                    {{"apiKey", "k"}, {"provider", "groq"}, {"baseUrl", server.url("/v1")}, {"model", "m"}});
  EXPECT_TRUE(llm.ok);
  EXPECT_EQ(llm.value, 0);
}

// ---------------------------------------------------------------- chat model

TEST(BaseUrl, TrimmedCheckedAndCutOfTrailingSlashes) {
  struct Case {
    const char* text;
    const char* result;  // the base to append to, or the error text
    bool ok;
  };
  // Blanks around the address are trimmed, Unicode ones included, but blanks inside it are
  // refused, and so are line breaks, which could otherwise split a header. "localhost:11434/v1"
  // reads as an address with the scheme "localhost" and gets the scheme error, while
  // "api.example/v1" has no scheme at all. "1http" cannot be a scheme because it starts with a
  // digit. A bare "?" with nothing after it already counts as a query.
  const Case cases[] = {
      {"https://api.example/v1", "https://api.example/v1", true},
      {"https://api.example/v1//", "https://api.example/v1", true},
      {" \t https://api.example/v1/ \n", "https://api.example/v1", true},
      {"\u00A0http://127.0.0.1:11434/v1\u3000", "http://127.0.0.1:11434/v1", true},
      {"HTTPS://Api.Example", "HTTPS://Api.Example", true},
      {"http://[::1]:8080/v1", "http://[::1]:8080/v1", true},
      {"https://user@api.example/v1", "https://user@api.example/v1", true},
      {"ftp://api.example/v1", "Base URL must use http or https scheme", false},
      {"localhost:11434/v1", "Base URL must use http or https scheme", false},
      {"file:///etc/passwd", "Base URL must use http or https scheme", false},
      {"api.example/v1", "Invalid base URL: relative URL without a base", false},
      {"/v1", "Invalid base URL: relative URL without a base", false},
      {"1http://x", "Invalid base URL: relative URL without a base", false},
      {"https://api.example/v1?key=1", "Invalid base URL: a base URL takes no query or fragment", false},
      {"https://api.example/v1#models", "Invalid base URL: a base URL takes no query or fragment", false},
      {"https://api.example?", "Invalid base URL: a base URL takes no query or fragment", false},
      {"https://api .example/v1", "Invalid base URL: the address holds a blank or a control character", false},
      {"https://api.example/v 1", "Invalid base URL: the address holds a blank or a control character", false},
      {"https://api.example/v1\r\nX-Evil: 1", "Invalid base URL: the address holds a blank or a control character",
       false},
      {"https://api.example/\u2028v1", "Invalid base URL: the address holds a blank or a control character", false},
      {"https://api.example/\xFF", "Invalid base URL: the address is not valid UTF-8", false},
      {"https://", "Invalid base URL: empty host", false},
      {"https:///v1", "Invalid base URL: empty host", false},
      {"https:api.example", "Invalid base URL: expected \"//\" after the scheme", false},
      {"https://api.example:99999/v1", "Invalid base URL: invalid port number", false},
      {"https://api.example:8a/v1", "Invalid base URL: invalid port number", false},
      {"https://api<x>.example/", "Invalid base URL: invalid domain character", false},
      {"http://[::1/v1", "Invalid base URL: invalid IPv6 address", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = check_base_url(c.text);
    // The outcome is asserted first and the text printed on a mismatch, because the next line
    // picks the value or the error by that same outcome.
    ASSERT_EQ(r.has_value(), c.ok) << (r ? *r : r.error().what());
    EXPECT_EQ(r ? *r : r.error().what(), c.result);
  }
}

TEST_F(NetCommands, ChatTestSendsOneTokenRequestAsJson) {
  int status = 200;
  server.route("POST", "/v1/chat/completions", [&](auto&, httplib::Response& res) {
    res.status = status;
    res.set_content(R"({"choices":[]})", "application/json");
  });
  // The address carries blanks and two trailing slashes on purpose. The path checked below has to
  // come out as /v1/chat/completions, with no doubled slash.
  const Json args = {
      {"apiKey", "sk-1"}, {"provider", "ollama"}, {"baseUrl", " " + server.url("/v1//") + "\n"}, {"model", "m-1"}};

  Answer ok = call("test_llm_connection", args);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, true);
  // As with speech, a server that answers with an error makes the connection test false and the
  // benchmark an error that names the status.
  status = 503;
  EXPECT_EQ(call("test_llm_connection", args).value, false);
  Answer bench = call("bench_llm_connection", args);
  EXPECT_FALSE(bench.ok);
  EXPECT_EQ(bench.value, "HTTP 503 Service Unavailable");

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The test and the benchmark must send the same request, so all three are held to the same
  // headers and body.
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, kChatBody);
  }
}

TEST_F(NetCommands, ChatChecksComeBeforeAnyRequest) {
  struct Case {
    const char* name;
    const char* key;
    const char* provider;
    std::string base;
    std::optional<Json> value;
    const char* error;
  };
  // Empty input gives false from the test and an error from the benchmark, but a malformed address
  // is an error from both. An address of blanks alone is treated as empty, since it is trimmed
  // first. The valid addresses point at the local server, so a request sent too early would be
  // counted below.
  const Case cases[] = {
      {"test_llm_connection", "", "groq", server.url("/v1"), false, nullptr},
      {"test_llm_connection", "k", "", server.url("/v1"), false, nullptr},
      {"test_llm_connection", "k", "groq", " \n", false, nullptr},
      {"test_llm_connection", "k", "groq", "ftp://x/v1", std::nullopt, "Base URL must use http or https scheme"},
      {"test_llm_connection", "k", "groq", server.url("/v1?x=1"), std::nullopt,
       "Invalid base URL: a base URL takes no query or fragment"},
      {"bench_llm_connection", "k", "", server.url("/v1"), std::nullopt, "No provider specified"},
      {"bench_llm_connection", "", "groq", server.url("/v1"), std::nullopt, "API key or base URL is empty"},
      {"bench_llm_connection", "k", "groq", "", std::nullopt, "API key or base URL is empty"},
      {"bench_llm_connection", "k", "groq", "api.example", std::nullopt,
       "Invalid base URL: relative URL without a base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key + " " + c.provider + " " + c.base);
    Answer a = call(c.name, {{"apiKey", c.key}, {"provider", c.provider}, {"baseUrl", c.base}, {"model", "m"}});
    EXPECT_EQ(a.ok, c.value.has_value());
    EXPECT_EQ(a.value, c.value ? *c.value : Json(c.error));
  }
  // Checked once after the loop, so it covers the rows that answered false as well as those that
  // failed.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetCommands, TransportFailuresCarryTheClientsText) {
  // A connection to this listener gets no reply, which leaves the timeout as the way for the
  // request to end.
  test::SilentListener silent;
  NetworkOptions quick = options;
  // Short limits keep the test quick; the fixture's ten seconds would be spent in full on the
  // silent listener.
  quick.timeouts = {200ms, 200ms, 200ms, 200ms};
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());

  Answer timed_out = call_with(deps, quick, "test_llm_connection",
                               {{"apiKey", "k"}, {"provider", "p"}, {"baseUrl", silent.url("/v1")}, {"model", "m"}});
  EXPECT_FALSE(timed_out.ok);
  EXPECT_THAT(timed_out.value.get<std::string>(), HasSubstr("timed out"));

  Answer refused = call_with(deps, quick, "fetch_llm_models", {{"apiKey", "k"}, {"baseUrl", closed}});
  EXPECT_FALSE(refused.ok);
  // The text comes from the HTTP client library, so a change in its wording would show up here.
  EXPECT_THAT(refused.value.get<std::string>(), HasSubstr("Couldn't connect to server"));

  // Shutting down stops requests at once.
  NetworkCommandDeps stopping = deps;
  // The copy gets a token of its own before it is cancelled, so the fixture's dependencies stay
  // usable.
  stopping.shutdown = CancelToken();
  stopping.shutdown.cancel();
  Answer cancelled = call_with(stopping, options, "test_llm_connection",
                               {{"apiKey", "k"}, {"provider", "p"}, {"baseUrl", server.url("/v1")}, {"model", "m"}});
  EXPECT_FALSE(cancelled.ok);
  EXPECT_THAT(cancelled.value.get<std::string>(), HasSubstr("cancelled"));
  // The address was valid and the server ready, so an empty list shows that the cancelled request
  // did not go out.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetCommands, TlsIsVerified) {
  HttpTestServer tls(/*tls=*/true);
  tls.route("POST", "/v1/chat/completions",
            [](auto&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  const Json args = {{"apiKey", "k"}, {"provider", "p"}, {"baseUrl", tls.url("/v1")}, {"model", "m-1"}};

  // The test certificate is in no system store.
  Answer untrusted = call("test_llm_connection", args);
  EXPECT_FALSE(untrusted.ok);
  // The certificate is refused during the handshake, so the key and the message are not sent.
  EXPECT_TRUE(tls.requests().empty());

  // The same address and arguments are used again with the test's certificate file named as an
  // authority, so trust is the one thing that differs from the failed call.
  NetworkCommandDeps trusting = deps;
  trusting.http.ca_file = test::TestCertificate::get().cert_file;
  Answer trusted = call_with(trusting, options, "test_llm_connection", args);
  EXPECT_TRUE(trusted.ok);
  EXPECT_EQ(trusted.value, true);
  // A count of one also confirms that the earlier, untrusted call left no request behind.
  ASSERT_EQ(tls.requests().size(), 1u);
  EXPECT_EQ(tls.requests()[0].body, kChatBody);
}

// ---------------------------------------------------------------- model list

TEST_F(NetCommands, ModelListNamesFromDataOrModels) {
  // The handler reads body and status by reference, and the loop sets both before each call.
  std::string body;
  int status = 200;
  server.route("GET", "/v1/models", [&](auto&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
  struct Case {
    std::string body;
    int status;
    std::optional<Json> names;
    const char* error;
  };
  const Case cases[] = {
      {R"({"data":[{"id":"b"},{"id":"a"},{"x":1},"s",{"id":5},{"id":"a"}]})", 200, Json{"a", "a", "b"}, nullptr},
      {R"({"data":[],"models":[{"name":"x"}]})", 200, Json::array(), nullptr},
      {R"({"models":[{"name":"b"},{"name":"a"},{"name":"a"}]})", 200, Json{"a", "a", "b"}, nullptr},
      {R"({"data":{},"models":[{"name":"m"}]})", 200, Json{"m"}, nullptr},
      {R"({"data":[{"id":"\u00c9"},{"id":"a"},{"id":"Z"}]})", 200, Json{"Z", "a", "\u00c9"}, nullptr},
      {R"([{"id":"a"}])", 200, Json::array(), nullptr},
      {R"({"data":[{"id":"a"}]})", 401, Json::array(), nullptr},
      {"not json", 500, Json::array(), nullptr},
      {"not json", 200, std::nullopt, "error decoding response body"},
      {R"({"data":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}", 200, std::nullopt,
       "error decoding response body"},
      {R"({"data":[{"id":")" + std::string(4 * 1024 * 1024, 'x') + R"("}]})", 200, std::nullopt,
       "error decoding response body: the answer is larger than 4194304 bytes"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 80 characters because some bodies run to hundreds of thousands of
    // characters or more.
    SCOPED_TRACE(c.body.substr(0, 80));
    body = c.body;
    status = c.status;
    Answer a = call("fetch_llm_models", {{"apiKey", "sk-2"}, {"baseUrl", server.url("/v1/")}});
    EXPECT_EQ(a.ok, c.names.has_value()) << a.value.dump();
    if (c.names) {
      EXPECT_EQ(a.value, *c.names);
    } else {
      // Only the start of the message is fixed here, since the parser may add its own detail after
      // it.
      EXPECT_THAT(a.value.get<std::string>(), StartsWith(c.error));
    }
  }
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/v1/models");
    EXPECT_EQ(r.header("Authorization"), "Bearer sk-2");
  }

  // No address: nothing to ask.
  const std::size_t before = server.requests().size();
  // A blank address is a success with an empty list, unlike a malformed one, so a page with
  // nothing filled in yet shows no error.
  Answer none = call("fetch_llm_models", {{"apiKey", "k"}, {"baseUrl", "  "}});
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value, Json::array());
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(NetCommands, TheKeyNeverFollowsARedirectToAnotherHost) {
  // The second server is a different address to the client and keeps its own list of requests, so
  // each step of the redirect can be examined separately.
  HttpTestServer other;
  other.route("GET", "/v1/models",
              [](auto&, httplib::Response& res) { res.set_content(R"({"data":[{"id":"m"}]})", "application/json"); });
  server.route("GET", "/v1/models", [&](auto&, httplib::Response& res) { res.set_redirect(other.url("/v1/models")); });

  Answer a = call("fetch_llm_models", {{"apiKey", "sk-secret"}, {"baseUrl", server.url("/v1")}});
  EXPECT_TRUE(a.ok);
  // The name comes from the second server, which proves that the redirect was followed. The braces
  // make a list of one, not a plain string.
  EXPECT_EQ(a.value, Json{"m"});
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-secret");
  ASSERT_EQ(other.requests().size(), 1u);
  // The key goes to the address the user entered and must be left out when the client moves on to
  // the other one.
  EXPECT_FALSE(other.requests()[0].has_header("Authorization"));
}

// ---------------------------------------------------------------- feedback

TEST_F(NetCommands, FeedbackSendsTheTrimmedMessageWithThePlatform) {
  // 204 carries no body, so success has to be judged by the status alone.
  int status = 204;
  server.route("POST", "/feedback", [&](auto&, httplib::Response& res) { res.status = status; });

  // The message is trimmed of Unicode blanks at both ends, but the double blank and the line break
  // inside it stay. An empty version is accepted and sent as it is.
  Answer sent = call("send_feedback", {{"message", "\u3000 \n  a  b\nc \t\u00A0"}, {"zodVersion", ""}});
  EXPECT_TRUE(sent.ok) << sent.value.dump();
  EXPECT_EQ(sent.value, nullptr);
  ASSERT_EQ(server.requests().size(), 1u);
  const ReceivedRequest r = server.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/feedback");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // Feedback goes to a different service from the models, so no key may travel with it.
  EXPECT_FALSE(r.has_header("Authorization"));
  // The body is compared as text, with its keys in alphabetical order. The argument zodVersion is
  // sent under the shorter key "zod", and the platform text ties this test to Linux.
  EXPECT_EQ(r.body, std::string(R"({"device":")") + std::string(feedback_device()) +
                        R"(","message":"a  b\nc","platform":"Desktop linux","zod":""})");
#if defined(__x86_64__)
  EXPECT_EQ(feedback_device(), "x86_64");
#endif

  // Unlike the connection tests, a refused status here is an error, so the page can tell that the
  // message was not delivered.
  for (int s : {404, 503}) {
    status = s;
    Answer failed = call("send_feedback", {{"message", "hi"}, {"zodVersion", "0.7.11"}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, s == 404 ? "HTTP 404 Not Found" : "HTTP 503 Service Unavailable");
  }
  EXPECT_THAT(server.requests().back().body, HasSubstr(R"("zod":"0.7.11")"));
}

TEST_F(NetCommands, FeedbackWithoutAMessageOrAHostSendsNothing) {
  // The blanks include U+2003, which trimming plain ASCII alone would leave behind as a message.
  Answer blank = call("send_feedback", {{"message", " \n\t\u2003\r\n "}, {"zodVersion", "1"}});
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.value, "empty message");

  NetworkOptions no_host = options;
  // An empty address stands for a build without a feedback service, and the command must say so
  // instead of trying a request.
  no_host.feedback_endpoint.clear();
  Answer unconfigured = call_with(deps, no_host, "send_feedback", {{"message", "hello"}, {"zodVersion", "1"}});
  EXPECT_FALSE(unconfigured.ok);
  EXPECT_EQ(unconfigured.value, "Feedback cannot be sent: this build has no feedback address configured");
  EXPECT_TRUE(server.requests().empty());
}

// ---------------------------------------------------------------- promotions

TEST_F(NetCommands, PromotionsFromTheSiteWithTheCacheInTheDataFolder) {
  // Eight bytes of PNG signature and six of text make 14, which the expected answer below carries
  // as 20 base64 characters.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  server.route("GET", "/promo.json", [](auto&, httplib::Response& res) {
    res.set_content(R"({"version":1,"items":[)"
                    R"({"id":"a 1","format":"card_image","placement":["dashboard"],"lang":"en","title":"T",)"
                    R"("description":"D","action":"Go","url":"https://maker.example/p#x","image":"/promo/a.png"},)"
                    R"({"id":"b","format":"line","placement":["dashboard"],"lang":"ru","title":"T",)"
                    R"("description":"D","action":"Go","url":"https://maker.example/b"}]})",
                    "application/json");
  });
  server.route("GET", "/promo/a.png", [&](auto&, httplib::Response& res) { res.set_content(png, "image/png"); });
  // The language is saved as "en-GB" while the first item says "en", so matching goes by the main
  // language. The Russian item has to drop out.
  save_config(false, "en-GB");

  Answer a = call("get_promo", {{"placement", "dashboard"}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  // The two parameters are put before the fragment, so "p#x" becomes "p?from=...&p=a%201#x" with
  // the blank in the id escaped. The image path is replaced by its content as a data URL, and the
  // placement and language are left out of the answer.
  EXPECT_EQ(a.value, Json::parse(R"([{"id":"a 1","format":"card_image","title":"T","description":"D","action":"Go",)"
                                 R"("url":"https://maker.example/p?from=quordive&p=a%201#x",)"
                                 R"("image":"data:image/png;base64,iVBORw0KGgpwaXhlbHM="}])"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "data" / "promo-cache.json"));
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.has_header("Authorization"));
  }
  // Within the day: from the file alone.
  const std::size_t before = server.requests().size();
  EXPECT_EQ(call("get_promo", {{"placement", "dashboard"}}).value.size(), 1u);
  // Another placement is answered from the same file: the cache holds the feed, and the choice by
  // placement is made on each call.
  EXPECT_EQ(call("get_promo", {{"placement", "onboarding"}}).value, Json::array());
  // An unchanged count shows that neither the list nor the image was fetched again.
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(NetCommands, NoPromotionsAskNothing) {
  // The route exists so that a request sent by mistake would be answered and counted, and would
  // not pass for a failed connection.
  server.route("GET", "/promo.json", [](auto&, httplib::Response& res) { res.set_content("{}", "application/json"); });

  NetworkOptions no_site = options;
  no_site.promo_origin.clear();
  Answer unconfigured = call_with(deps, no_site, "get_promo", {{"placement", "dashboard"}});
  EXPECT_TRUE(unconfigured.ok);
  EXPECT_EQ(unconfigured.value, Json::array());

  NetworkCommandDeps no_folder = deps;
  // The folder for the cache cannot be found here. Promotions are optional, so the answer is an
  // empty list and not the error.
  no_folder.app_data_dir = [] { return Result<std::filesystem::path>(fail("no HOME")); };
  Answer homeless = call_with(no_folder, options, "get_promo", {{"placement", "dashboard"}});
  EXPECT_TRUE(homeless.ok);
  EXPECT_EQ(homeless.value, Json::array());

  // This is saved after the two calls above, which therefore run for a user who is not marked as a
  // supporter. Their empty lists come from the missing site and the missing folder alone.
  save_config(true, "ru");
  Answer supporter = call("get_promo", {{"placement", "dashboard"}});
  EXPECT_TRUE(supporter.ok);
  EXPECT_EQ(supporter.value, Json::array());

  EXPECT_TRUE(server.requests().empty());
  // No cache file may appear either, so an empty result is not kept for later calls.
  EXPECT_FALSE(std::filesystem::exists(tmp / "data" / "promo-cache.json"));
}

TEST(MakerServices, EmptyUnlessTheBuildNamesThem) {
  const MakerServices s = configured_maker_services();
  // The test has to pass whichever way the build was configured, so it accepts an empty address or
  // one that uses https.
  EXPECT_TRUE(s.promo_origin.empty() || s.promo_origin.starts_with("https://")) << s.promo_origin;
  EXPECT_TRUE(s.feedback_endpoint.empty() ||
              (s.feedback_endpoint.starts_with("https://") && s.feedback_endpoint.ends_with("/feedback")))
      << s.feedback_endpoint;
  // Default options must take over the configured addresses, so a caller that sets nothing gets
  // what the build names.
  const NetworkOptions defaults;
  EXPECT_EQ(defaults.promo_origin, s.promo_origin);
  EXPECT_EQ(defaults.feedback_endpoint, s.feedback_endpoint);
}

}  // namespace
}  // namespace quor::commands
