// Cost of the service clients against a local server that answers at once:
// a 10-second dictation upload (320 KB of PCM) and a 500-token streamed chat
// answer, each over a warm connection (one shared client) and a cold one (a
// new client, so a new connection, per request). The Baseline benchmarks send
// the same requests with the test server's own client library over a kept-alive
// connection: the difference is the cost of our client (WAV encoding, form
// building, the transfer thread, SSE parsing, JSON decoding).
//
// The transfers run on the client's transfer thread and the server answers
// on threads of its own, all in this process: CPU time is the process's
// (server included, in both ours and the baseline), real time the caller's
// wait.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "llm/openai.h"
#include "stt/whisper_compat.h"
#include "support/http_test_server.h"

namespace {

using namespace quor;

constexpr std::size_t kTenSecondsOfPcm = 10 * 16000 * 2;

test::HttpTestServer& server() {
  static test::HttpTestServer* s = [] {
    auto* srv = new test::HttpTestServer();
    srv->route("POST", "/openai/v1/audio/transcriptions", [](auto&, httplib::Response& res) {
      res.set_content(R"({"text":"hello world this is a dictation test"})", "application/json");
    });
    std::string stream;
    for (int i = 0; i < 500; ++i)
      stream += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\" tok" + std::to_string(i) + "\"}}]}\n\n";
    stream += "data: [DONE]\n\n";
    srv->route("POST", "/v1/chat/completions",
               [stream](auto&, httplib::Response& res) { res.set_content(stream, "text/event-stream"); });
    return srv;
  }();
  return *s;
}

void upload(const std::shared_ptr<net::HttpClient>& client, const std::vector<std::uint8_t>& pcm,
            benchmark::State& state) {
  const auto base = server().url();
  auto provider = stt::create_stt_provider("groq-whisper", client, {base, base});
  if (!provider->connect({"key", "en", std::nullopt, 16000}) || !provider->send_audio(pcm)) {
    state.SkipWithError("connect failed");
    return;
  }
  auto text = provider->disconnect(nullptr);
  if (!text || !*text) state.SkipWithError("upload failed");
}

void BM_Upload10sWarm(benchmark::State& state) {
  const std::vector<std::uint8_t> pcm(kTenSecondsOfPcm, 1);
  auto client = std::make_shared<net::HttpClient>();
  upload(client, pcm, state);  // opens the connection
  for (auto _ : state) upload(client, pcm, state);
}
BENCHMARK(BM_Upload10sWarm)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Upload10sCold(benchmark::State& state) {
  const std::vector<std::uint8_t> pcm(kTenSecondsOfPcm, 1);
  for (auto _ : state) upload(std::make_shared<net::HttpClient>(), pcm, state);
}
BENCHMARK(BM_Upload10sCold)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void stream_answer(const std::shared_ptr<net::HttpClient>& client, benchmark::State& state) {
  llm::OpenAiProvider provider(client);
  const llm::LlmConfig config{"key", "model", server().url("/v1"), 0.0, 4096};
  const llm::PolishRequest request{"hello world", {}, "en", std::nullopt, "system", false, ZodDera::General};
  std::size_t pieces = 0;
  auto answer = provider.polish(config, request, [&](std::string_view) { ++pieces; });
  if (!answer || pieces != 500) state.SkipWithError("stream failed");
}

void BM_Stream500TokensWarm(benchmark::State& state) {
  auto client = std::make_shared<net::HttpClient>();
  stream_answer(client, state);
  for (auto _ : state) stream_answer(client, state);
}
BENCHMARK(BM_Stream500TokensWarm)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Stream500TokensCold(benchmark::State& state) {
  for (auto _ : state) stream_answer(std::make_shared<net::HttpClient>(), state);
}
BENCHMARK(BM_Stream500TokensCold)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// From CancelToken::cancel() to the return of a request that waits on a
// server that never answers.
void BM_CancelStalledRequest(benchmark::State& state) {
  static test::SilentListener silent;
  net::HttpClient client;
  for (auto _ : state) {
    CancelToken token;
    std::chrono::steady_clock::time_point returned;
    std::thread sender([&] {
      (void)client.send(net::Request::get(silent.url("/")).timeout(std::chrono::seconds(30)).cancel_token(token));
      returned = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the request is in flight
    const auto cancelled = std::chrono::steady_clock::now();
    token.cancel();
    sender.join();
    state.SetIterationTime(std::chrono::duration<double>(returned - cancelled).count());
  }
}
BENCHMARK(BM_CancelStalledRequest)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same upload with cpp-httplib's client: server and loopback cost only.
void BM_BaselineUpload10s(benchmark::State& state) {
  const std::string wav(44 + kTenSecondsOfPcm, 1);
  httplib::Client client("127.0.0.1", server().port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const httplib::MultipartFormDataItems items = {
      {"model", "whisper-large-v3-turbo", "", ""}, {"file", wav, "audio.wav", "audio/wav"}, {"language", "en", "", ""}};
  for (auto _ : state) {
    auto res = client.Post("/openai/v1/audio/transcriptions", {{"Authorization", "Bearer key"}}, items);
    if (!res || res->status != 200) state.SkipWithError("baseline upload failed");
  }
}
BENCHMARK(BM_BaselineUpload10s)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BaselineStream500Tokens(benchmark::State& state) {
  httplib::Client client("127.0.0.1", server().port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const std::string body = R"({"model":"model","messages":[],"stream":true})";
  for (auto _ : state) {
    auto res = client.Post("/v1/chat/completions", {{"Authorization", "Bearer key"}}, body, "application/json");
    if (!res || res->status != 200 || res->body.empty()) state.SkipWithError("baseline stream failed");
  }
}
BENCHMARK(BM_BaselineStream500Tokens)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
