/*
 * Registers one handler for both paths and lets a request through a row of checks: key, file part,
 * WAV encoding, then rate and channels. The first check that fails answers with a JSON error and
 * ends the request; otherwise the recognised text is recorded and sent back.
 */
#include "transcription_server.h"

#include <nlohmann/json.hpp>

namespace quor::test {

namespace {
void answer_error(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(nlohmann::json{{"error", {{"message", message}}}}.dump(), "application/json");
}
}  // namespace

TranscriptionServer::TranscriptionServer(std::shared_ptr<SpeechRecognizer> recognizer, std::string api_key)
    : recognizer_(std::move(recognizer)), api_key_(std::move(api_key)) {
  for (const char* path : {"/openai/v1/audio/transcriptions", "/v1/audio/transcriptions"}) {
    server_.route("POST", path, [this](const ReceivedRequest& req, httplib::Response& res) { transcribe(req, res); });
  }
}

std::vector<std::string> TranscriptionServer::transcripts() const {
  std::lock_guard lock(mu_);
  return transcripts_;
}

void TranscriptionServer::transcribe(const ReceivedRequest& request, httplib::Response& response) {
  if (request.header("Authorization") != "Bearer " + api_key_) return answer_error(response, 401, "Invalid API Key");
  const ReceivedPart* file = nullptr;
  // There is no break, so the last of several "file" parts counts.
  for (const auto& part : request.parts)
    if (part.name == "file") file = &part;
  if (!file) return answer_error(response, 400, "missing file part");
  auto wav = parse_wav(file->data);
  if (!wav) return answer_error(response, 400, wav.error().what());
  if (wav->sample_rate != 16000 || wav->channels != 1) return answer_error(response, 400, "expected 16 kHz mono audio");
  std::string text = recognizer_->recognize(wav->samples);
  {
    // Recognition is already over here, so transcripts() never waits for it. The text is recorded
    // before the response is filled in.
    std::lock_guard lock(mu_);
    transcripts_.push_back(text);
  }
  response.set_content(nlohmann::json{{"text", text}}.dump(), "application/json");
}

}  // namespace quor::test
