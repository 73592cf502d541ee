/*
 * Tests the Whisper transcription client over real HTTP against a scripted local server. Each test
 * connects a provider, buffers PCM with send_audio and calls disconnect, which uploads the
 * recording and returns the text. An empty optional means there was nothing to transcribe or
 * nothing worth keeping, while an error means the request or its answer failed. The tests then
 * compare the requests the server recorded, the progress calls and the captured log lines with
 * what the script should have caused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "stt/stt_provider.h"
#include "stt/whisper_compat.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace quor::stt {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGroqPath = "/openai/v1/audio/transcriptions";

// The defaults describe a successful JSON answer, so most scripts give only a status and a body.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// A transcription service on 127.0.0.1 that answers from a script (the last
// reply repeats) and records the uploads.
class FakeTranscriptionService {
 public:
  FakeTranscriptionService() {
    // Both services are answered from the same script, so the recorded path is what tells which
    // endpoint the client chose.
    for (const char* path : {kGroqPath, "/v1/audio/transcriptions"}) {
      server_.route("POST", path, [this](const test::ReceivedRequest&, httplib::Response& res) {
        Reply r = next();
        res.status = r.status;
        res.set_content(r.body, r.content_type.c_str());
      });
    }
  }
  // Replaces what is left of an earlier script, so unused replies do not leak into the next case.
  void script(std::vector<Reply> replies) {
    std::lock_guard lock(mu_);
    replies_.assign(replies.begin(), replies.end());
  }
  // The same server stands in for both base URLs.
  SttEndpoints endpoints() const { return {server_.url(), server_.url()}; }
  std::vector<test::ReceivedRequest> requests() const { return server_.requests(); }

 private:
  // The front reply is removed only while another one follows it. A script of A and B gives A, B,
  // B, and with no script at all the answer is "hello".
  Reply next() {
    std::lock_guard lock(mu_);
    if (replies_.empty()) return {200, R"({"text":"hello"})"};
    Reply r = replies_.front();
    if (replies_.size() > 1) replies_.pop_front();
    return r;
  }
  test::HttpTestServer server_;
  // Guards replies_, which script() replaces and the request handler consumes.
  std::mutex mu_;
  std::deque<Reply> replies_;
};

// Byte i holds i * 7 modulo 256, so byte 37 is 3 (259 - 256). The changing pattern makes lost or
// shifted audio show up when an upload is compared.
std::vector<std::uint8_t> pcm_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7);
  return v;
}

// The recorded form parts are strings, so the PCM has to become one before the two can be
// compared.
std::string as_string(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

class WhisperClient : public ::testing::Test {
 protected:
  // Creates a provider that talks to the fake service and is already connected. The default config
  // has a key, no language, no prompt and a rate of 16000 samples per second.
  std::unique_ptr<SttProvider> connected(SttSessionConfig config = {"key-1", std::nullopt, std::nullopt, 16000},
                                         const std::string& provider = "groq-whisper") {
    auto p = create_stt_provider(provider, client_, service_.endpoints());
    EXPECT_TRUE(p->connect(config));
    return p;
  }

  FakeTranscriptionService service_;
  std::shared_ptr<net::HttpClient> client_ = std::make_shared<net::HttpClient>();
};

// Selection is case-sensitive, and a name that is not recognised, including an empty one, falls
// back to Groq.
TEST(SttProviderTable, OnlyTheExactOpenAiNameSelectsOpenAi) {
  struct Case {
    const char* provider;
    const char* name;
    const char* endpoint;
    const char* model;
  };
  const Case cases[] = {
      {"openai-whisper", "OpenAI Whisper", "https://api.openai.com/v1/audio/transcriptions", "whisper-1"},
      {"groq-whisper", "Groq Whisper", "https://api.groq.com/openai/v1/audio/transcriptions", "whisper-large-v3-turbo"},
      {"OpenAI-Whisper", "Groq Whisper", "https://api.groq.com/openai/v1/audio/transcriptions",
       "whisper-large-v3-turbo"},
      {"", "Groq Whisper", "https://api.groq.com/openai/v1/audio/transcriptions", "whisper-large-v3-turbo"},
  };
  for (const auto& c : cases) {
    const auto info = stt_provider_info(c.provider);
    EXPECT_EQ(info.name, c.name) << c.provider;
    EXPECT_EQ(info.endpoint, c.endpoint) << c.provider;
    EXPECT_EQ(info.model, c.model) << c.provider;
    EXPECT_EQ(create_stt_provider(c.provider)->name(), c.name);
  }
}

TEST_F(WhisperClient, ConnectNeedsAKeyAndNothingIsSentWithoutIt) {
  auto p = create_stt_provider("openai-whisper", client_, service_.endpoints());
  auto r = p->connect({"", "en", std::nullopt, 16000});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "OpenAI Whisper API key is empty");
  // This is a full second of audio, well above the minimum length, so the missing key is what
  // stops the upload. Buffering still succeeds after the failed connect, and disconnect reports no
  // text instead of an error.
  ASSERT_TRUE(p->send_audio(pcm_bytes(32000)));
  auto none = p->disconnect(nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(service_.requests().empty());
  auto ev = p->receive();
  ASSERT_TRUE(ev);
  EXPECT_FALSE(*ev);
}

TEST_F(WhisperClient, SendsTheFormPartsInOrder) {
  struct Case {
    std::optional<std::string> language;
    std::optional<std::string> prompt;
    std::vector<std::string> names;
  };
  // "multi" is not sent as a language, and a prompt that is empty or only whitespace is left out.
  // The model and the file are sent in all four cases.
  const Case cases[] = {
      {"ru", "Kubernetes, Grafana.", {"model", "file", "language", "prompt"}},
      {"multi", "  \n ", {"model", "file"}},
      {std::nullopt, std::nullopt, {"model", "file"}},
      {"en", "", {"model", "file", "language"}},
  };
  const auto pcm = pcm_bytes(16000);  // exactly 0.5 s: sent
  for (const auto& c : cases) {
    auto p = connected({"key-1", c.language, c.prompt, 16000});
    ASSERT_TRUE(p->send_audio(pcm));
    auto text = p->disconnect(nullptr);
    ASSERT_TRUE(text) << text.error().what();
    EXPECT_EQ(*text, "hello");

    // The server keeps the requests of earlier cases too, so the newest one is at the back.
    const auto req = service_.requests().back();
    EXPECT_EQ(req.path, kGroqPath);
    EXPECT_EQ(req.header("Authorization"), "Bearer key-1");
    std::vector<std::string> names;
    for (const auto& part : req.parts) names.push_back(part.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(req.parts[0].data, "whisper-large-v3-turbo");
    EXPECT_EQ(req.parts[1].file_name, "audio.wav");
    EXPECT_EQ(req.parts[1].content_type, "audio/wav");
    // The upload is a 44-byte WAV header followed by the PCM, unchanged.
    ASSERT_EQ(req.parts[1].data.size(), 44 + pcm.size());
    EXPECT_TRUE(req.parts[1].data.starts_with("RIFF"));
    EXPECT_EQ(req.parts[1].data.substr(44), as_string(pcm));
    // Optional parts come after the file. No case here has a prompt without a language, so index 2
    // is the language and index 3 the prompt.
    if (names.size() > 2) {
      EXPECT_EQ(req.parts[2].data, *c.language);
    }
    if (names.size() > 3) {
      EXPECT_EQ(req.parts[3].data, *c.prompt);
    }
  }

  // Extra fields follow the standard parts.
  auto p =
      std::make_unique<WhisperCompatProvider>(stt_provider_info("openai-whisper", service_.endpoints()), client_,
                                              std::vector<std::pair<std::string, std::string>>{{"temperature", "0"}});
  ASSERT_TRUE(p->connect({"k", "de", std::nullopt, 16000}));
  ASSERT_TRUE(p->send_audio(pcm));
  ASSERT_TRUE(p->disconnect(nullptr));
  const auto req = service_.requests().back();
  EXPECT_EQ(req.path, "/v1/audio/transcriptions");
  // With no prompt set, the parts are model, file and language, which leaves index 3 for the extra
  // field.
  ASSERT_EQ(req.parts.size(), 4u);
  EXPECT_EQ(req.parts[0].data, "whisper-1");
  EXPECT_EQ(req.parts[3].name, "temperature");
}

TEST_F(WhisperClient, ClipsShorterThanHalfASecondAreDropped) {
  test::LogCapture logs;
  auto p = connected();
  // At 16000 samples per second and two bytes per sample, half a second is 16000 bytes. This clip
  // is 320 bytes short of that.
  ASSERT_TRUE(p->send_audio(pcm_bytes(15680)));  // 0.49 s
  auto r = p->disconnect(nullptr);
  ASSERT_TRUE(r);
  // A dropped clip is a success without text, so callers need not treat a very short recording as
  // a failure.
  EXPECT_FALSE(*r);
  EXPECT_TRUE(logs.contains("Groq Whisper: dropping 0.49s clip (< 0.50s minimum)"));
  EXPECT_TRUE(service_.requests().empty());

  // A recording with no audio at all takes a different path from a short one and logs its own
  // message.
  auto empty = connected();
  ASSERT_TRUE(empty->disconnect(nullptr));
  EXPECT_TRUE(logs.contains("Groq Whisper: no audio buffered, skipping"));
}

TEST_F(WhisperClient, LongRecordingsGoOutInSixteenMebibyteChunks) {
  constexpr std::size_t kChunk = 16'777'216;
  struct Case {
    std::size_t bytes;
    std::vector<std::size_t> uploads;
  };
  // A recording of exactly one chunk must not cause an empty second upload. Two bytes more do
  // cause one, and that tiny tail is still sent because the half-second minimum applies to the
  // whole recording.
  const Case cases[] = {{kChunk, {kChunk}}, {kChunk + 2, {kChunk, 2}}};
  for (const auto& c : cases) {
    // The spaces around the first text check that each part is trimmed before the parts are joined
    // with a single space. The one-chunk case leaves the second reply unused.
    service_.script({{200, R"({"text":" first "})"}, {200, R"({"text":"second"})"}});
    const std::size_t before = service_.requests().size();
    test::LogCapture logs;
    auto p = connected();
    ASSERT_TRUE(p->send_audio(std::vector<std::uint8_t>(c.bytes, 1)));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    auto text = p->disconnect([&](std::uint32_t cur, std::uint32_t total) { progress.emplace_back(cur, total); });
    ASSERT_TRUE(text) << text.error().what();

    const auto reqs = service_.requests();
    ASSERT_EQ(reqs.size() - before, c.uploads.size());
    for (std::size_t i = 0; i < c.uploads.size(); ++i)
      EXPECT_EQ(reqs[before + i].parts.at(1).data.size(), 44 + c.uploads[i]);
    const auto n = static_cast<std::uint32_t>(c.uploads.size());
    // Progress starts at zero and then advances once per finished chunk. Two chunks give (0, 2),
    // (1, 2), (2, 2).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{0, n}};
    for (std::uint32_t i = 1; i <= n; ++i) expected.emplace_back(i, n);
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(*text, n == 1 ? "first" : "first second");
    EXPECT_TRUE(logs.contains(fmt::format("({} chunk(s))", n)));
    EXPECT_TRUE(
        logs.contains(fmt::format("Groq Whisper transcription: {} chars from {} chunk(s)", text->value().size(), n)));
  }
}

TEST_F(WhisperClient, FailingStatusesMapToCodesAndPreviews) {
  const std::string long_body(300, 'x');
  // The preview is cut at 200 characters, not bytes. Here 199 letters and one two-byte letter make
  // 201 bytes, so cutting by bytes would split the last letter.
  const std::string multibyte = std::string(199, 'a') + "ж" + "tail";
  struct Case {
    Reply reply;
    std::string error;
    ErrorKind kind = ErrorKind::Other;
  };
  // Statuses 401, 403 and 429 become fixed codes without the body. The others carry the status,
  // its standard phrase and the preview, with a placeholder for 599, which has no phrase.
  const Case cases[] = {
      {{401, "bad key", "text/plain"}, "STT_AUTH_ERROR", ErrorKind::Auth},
      {{403, "", "text/plain"}, "STT_AUTH_ERROR", ErrorKind::Auth},
      {{429, "slow down", "text/plain"}, "STT_RATE_LIMIT", ErrorKind::RateLimited},
      {{500, "oops", "text/plain"}, "Groq Whisper error (500 Internal Server Error): oops"},
      {{502, long_body, "text/plain"}, "Groq Whisper error (502 Bad Gateway): " + std::string(200, 'x')},
      {{503, multibyte, "text/plain"}, "Groq Whisper error (503 Service Unavailable): " + std::string(199, 'a') + "ж"},
      {{599, "?", "text/plain"}, "Groq Whisper error (599 <unknown status code>): ?"},
  };
  for (const auto& c : cases) {
    service_.script({c.reply});
    test::LogCapture logs;
    auto p = connected();
    ASSERT_TRUE(p->send_audio(pcm_bytes(32000)));
    auto r = p->disconnect(nullptr);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().what(), c.error);
    EXPECT_EQ(r.error().kind(), c.kind) << c.error;
    // The status is logged once as an error even where the returned code no longer shows it.
    EXPECT_EQ(
        logs.matching("ERROR quor_varnu::stt::whisper_compat: Groq Whisper HTTP " + std::to_string(c.reply.status))
            .size(),
        1u)
        << c.error;
  }
}

TEST_F(WhisperClient, AnswerBodiesAndTransportFailures) {
  struct Case {
    const char* name;
    Reply reply;
    // Tells whether disconnect returns a value at all. Only a body that is not JSON is an error,
    // while valid JSON without a usable text string succeeds with an empty optional.
    bool ok;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"not JSON", {200, "<html>busy</html>", "text/html"}, false, std::nullopt},
      {"no text member", {200, R"({"segments":[]})"}, true, std::nullopt},
      {"text not a string", {200, R"({"text":5})"}, true, std::nullopt},
      {"not an object", {200, R"(["hello"])"}, true, std::nullopt},
      {"hallucination only", {200, R"({"text":"Thanks for watching!"})"}, true, std::nullopt},
      {"blank", {200, R"({"text":"   "})"}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    service_.script({c.reply});
    auto p = connected({"k", "en", std::nullopt, 16000});
    ASSERT_TRUE(p->send_audio(pcm_bytes(32000)));
    auto r = p->disconnect(nullptr);
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    if (r) {
      EXPECT_EQ(*r, c.text) << c.name;
    }
  }

  // A failure on the second chunk stops the upload and drops the first text.
  service_.script({{200, R"({"text":"kept?"})"}, {500, "down", "text/plain"}});
  const std::size_t before = service_.requests().size();
  WhisperLimits small;
  // The 96000 bytes sent below make three chunks of 32000. The second one fails, so the third is
  // not uploaded and progress stops at 1.
  small.chunk_bytes = 32000;
  WhisperCompatProvider chunked(stt_provider_info("groq-whisper", service_.endpoints()), client_, {}, small);
  ASSERT_TRUE(chunked.connect({"k", std::nullopt, std::nullopt, 16000}));
  ASSERT_TRUE(chunked.send_audio(pcm_bytes(96000)));
  std::vector<std::uint32_t> done;
  auto r = chunked.disconnect([&](std::uint32_t cur, std::uint32_t) { done.push_back(cur); });
  ASSERT_FALSE(r);
  EXPECT_EQ(service_.requests().size() - before, 2u);
  EXPECT_EQ(done, (std::vector<std::uint32_t>{0, 1}));

  // Refused connection and a service that never answers.
  test::SilentListener silent;
  // The short timeout keeps the wait for the silent listener brief. The 16000 bytes sent in the
  // loop are just long enough to be uploaded and fit in one chunk.
  small.request_timeout = 200ms;
  for (const std::string& base : {"http://127.0.0.1:" + std::to_string(test::closed_port()), silent.url()}) {
    WhisperCompatProvider p(stt_provider_info("groq-whisper", {base, base}), client_, {}, small);
    ASSERT_TRUE(p.connect({"k", std::nullopt, std::nullopt, 16000}));
    ASSERT_TRUE(p.send_audio(pcm_bytes(16000)));
    auto failed = p.disconnect(nullptr);
    ASSERT_FALSE(failed) << base;
    // The reason first, then the host and port.
    EXPECT_TRUE(failed.error().what().ends_with(" (" + base.substr(std::string_view("http://").size()) + ")"))
        << failed.error().what();
  }
}

TEST_F(WhisperClient, VocabularyPromptEchoesAreDropped) {
  struct Case {
    const char* transcript;
    bool echo;
  };
  // Case and punctuation do not matter in the comparison. The first two transcripts contain both
  // prompt words, the last two only one.
  const Case cases[] = {
      {"kubernetes grafana", true},
      {"Kubernetes, Grafana.", true},
      {"Kubernetes is down", false},
      {"Grafana", false},  // one of two prompt words is not more than half
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_prompt_echo(c.transcript, "Kubernetes, Grafana."), c.echo) << c.transcript;
    service_.script({{200, nlohmann::json{{"text", c.transcript}}.dump()}});
    test::LogCapture logs;
    // The prompt goes into the config because the provider compares the returned text with the
    // prompt it was connected with.
    auto p = connected({"k", std::nullopt, "Kubernetes, Grafana.", 16000});
    ASSERT_TRUE(p->send_audio(pcm_bytes(32000)));
    auto r = p->disconnect(nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->has_value(), !c.echo) << c.transcript;
    EXPECT_EQ(logs.contains("Groq Whisper: dropped echo of the vocabulary prompt"), c.echo);
  }
  // With no words on either side there is nothing to match, so neither call reports an echo.
  EXPECT_FALSE(is_prompt_echo("", "Kubernetes"));
  EXPECT_FALSE(is_prompt_echo("kubernetes", "  "));
}

TEST_F(WhisperClient, KnownHallucinationsAroundSpeechAreLoggedAndDropped) {
  service_.script({{200, R"({"text":"Deploy the build. Thanks for watching!"})"}});
  test::LogCapture logs;
  auto p = connected({"k", "en", std::nullopt, 16000});
  ASSERT_TRUE(p->send_audio(pcm_bytes(32000)));
  auto r = p->disconnect(nullptr);
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r);
  // Only the closing phrase is cut, and the spoken sentence keeps its full stop.
  EXPECT_EQ(**r, "Deploy the build.");
  EXPECT_EQ(debug_quoted("a \"b\"\\\n\x01"), R"("a \"b\"\\\n\u{1}")");
}

TEST(WhisperBuffer, TheCeilingRefusesABlockAndKeepsEarlierAudio) {
  WhisperLimits limits;
  limits.max_buffer_bytes = 100;
  WhisperCompatProvider p(stt_provider_info("groq-whisper"), std::make_shared<net::HttpClient>(), {}, limits);
  ASSERT_TRUE(p.send_audio(pcm_bytes(60)));
  // The 60 bytes already held plus 41 make 101, one over the limit. The block is refused whole, so
  // the count stays at 60.
  auto over = p.send_audio(pcm_bytes(41));
  ASSERT_FALSE(over);
  // The wording is fixed and names about 66 minutes even with the 100-byte limit set here.
  EXPECT_EQ(over.error().what(), "Groq Whisper: audio exceeds maximum length (~66 min)");
  EXPECT_EQ(p.buffered_bytes(), 60u);
  // Exactly 100 bytes is allowed, and a refused block does not stop later ones from being
  // accepted.
  ASSERT_TRUE(p.send_audio(pcm_bytes(40)));
  EXPECT_EQ(p.buffered_bytes(), 100u);
  // A new connect starts an empty recording.
  ASSERT_TRUE(p.connect({"k", std::nullopt, std::nullopt, 16000}));
  EXPECT_EQ(p.buffered_bytes(), 0u);
}

}  // namespace
}  // namespace quor::stt
