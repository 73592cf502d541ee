#pragma once
// An offline recogniser for test speech: pocketsphinx with the US English
// acoustic model and a grammar that allows exactly the given sentences. With
// such a grammar it reads espeak-ng speech back word for word; without one
// (the full language model) it is too poor to test with.
//
// Thread safety: any thread; calls are serialised.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"

namespace quor::test {

class SpeechRecognizer {
 public:
  // `sentences`: lower-case words separated by single blanks.
  [[nodiscard]] static Result<std::unique_ptr<SpeechRecognizer>> create(const std::vector<std::string>& sentences);
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  // The best sentence for 16 kHz mono signed 16-bit samples; "" when
  // nothing of the grammar was heard.
  [[nodiscard]] std::string recognize(std::span<const std::int16_t> samples);

  struct Decoder;

 private:
  explicit SpeechRecognizer(std::unique_ptr<Decoder> decoder);
  std::mutex mu_;
  std::unique_ptr<Decoder> decoder_;
};

// WAV audio as the transcription services receive it.
struct WavAudio {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

// Reads a RIFF/WAVE file of 16-bit PCM; other encodings are an error.
[[nodiscard]] Result<WavAudio> parse_wav(std::string_view bytes);

}  // namespace quor::test
