#pragma once
// A local OpenAI-compatible transcription service on 127.0.0.1: POST
// /openai/v1/audio/transcriptions (the Groq layout) and
// /v1/audio/transcriptions (the OpenAI layout) take a multipart form whose
// "file" part is a 16 kHz mono 16-bit WAV, recognise it offline and answer
// {"text": "..."}. A request without "Authorization: Bearer <key>" gets 401.
//
// Thread safety: any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech_recognizer.h"
#include "support/http_test_server.h"

namespace quor::test {

class TranscriptionServer {
 public:
  TranscriptionServer(std::shared_ptr<SpeechRecognizer> recognizer, std::string api_key);

  // The base address the program's speech client is pointed at.
  [[nodiscard]] std::string base_url() const { return server_.url(); }
  // The transcripts answered so far, in order.
  [[nodiscard]] std::vector<std::string> transcripts() const;
  [[nodiscard]] std::vector<ReceivedRequest> requests() const { return server_.requests(); }

 private:
  void transcribe(const ReceivedRequest& request, httplib::Response& response);

  std::shared_ptr<SpeechRecognizer> recognizer_;
  std::string api_key_;
  mutable std::mutex mu_;
  std::vector<std::string> transcripts_;
  HttpTestServer server_;  // last: its threads stop before the members above die
};

}  // namespace quor::test
