/*
 * Writes the given sentences into a JSGF grammar, builds a pocketsphinx decoder on it and matches
 * raw samples against that grammar; separately, it unpacks WAV bytes into samples. create() hands
 * over a recogniser only once the decoder has loaded, so recognize() can use it without checking.
 * The one decoder is shared under a mutex, held for a whole utterance. parse_wav() reports the
 * rate and channel count but does not judge them, so its caller must check them before passing the
 * samples on.
 */
#include "speech_recognizer.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace quor::test {

struct SpeechRecognizer::Decoder {
  TempDir dir;  // holds the grammar file for the decoder's lifetime
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  // This body runs before the members are destroyed, so the grammar folder outlives the decoder.
  // The null checks serve create(), which can return with one or both pointers unset.
  ~Decoder() {
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
};

Result<std::unique_ptr<SpeechRecognizer>> SpeechRecognizer::create(const std::vector<std::string>& sentences) {
  auto decoder = std::make_unique<Decoder>();
  const auto grammar = decoder->dir / "sentences.gram";
  {
    // The block closes the stream, so the text is flushed to the file before ps_init() reads it.
    std::ofstream out(grammar);
    out << "#JSGF V1.0;\ngrammar sentences;\npublic <sentence> = ";
    // {"open file", "stop"} becomes "open file | stop". The words go in as they are, so a
    // character with a meaning in JSGF would change the grammar.
    for (std::size_t i = 0; i < sentences.size(); ++i) out << (i ? " | " : "") << sentences[i];
    out << ";\n";
    if (!out) return fail("cannot write the grammar file");
  }
  const std::string model = POCKETSPHINX_MODEL_DIR;
  const std::string hmm = model + "/en-us/en-us";
  const std::string dict = model + "/en-us/cmudict-en-us.dict";
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-jsgf", grammar.c_str(), "-dict",
                                dict.c_str(), "-logfn", "/dev/null", nullptr);
  if (!decoder->config) return fail("pocketsphinx rejected its arguments");
  decoder->ps = ps_init(decoder->config);
  if (!decoder->ps) return fail("pocketsphinx could not load the model from " + model);
  return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(std::move(decoder)));
}

SpeechRecognizer::SpeechRecognizer(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
SpeechRecognizer::~SpeechRecognizer() = default;

std::string SpeechRecognizer::recognize(std::span<const std::int16_t> samples) {
  std::lock_guard lock(mu_);
  ps_decoder_t* ps = decoder_->ps;
  if (ps_start_utt(ps) < 0) return "";
  // In blocks, as a live recogniser is fed: handed a whole recording of a
  // microphone at once (full_utt), this decoder misses speech it reads well
  // in blocks.
  for (std::size_t at = 0; at < samples.size(); at += 2048)
    ps_process_raw(ps, samples.data() + at, std::min<std::size_t>(2048, samples.size() - at), FALSE, FALSE);
  ps_end_utt(ps);
  std::int32_t score = 0;
  // The text belongs to the decoder, so it is copied into the returned string while the lock is
  // still held.
  const char* hyp = ps_get_hyp(ps, &score);
  return hyp ? hyp : "";
}

namespace {
// Each byte passes through uint8_t because a signed char of 0x80 or more would set the upper bits
// too. 80 3E 00 00 gives 0x3E80, 16000.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t le16(std::string_view b, std::size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
}  // namespace

Result<WavAudio> parse_wav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return fail("not a WAV file");
  WavAudio wav;
  bool have_format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    std::size_t size = le32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (id == "data" && size > bytes.size() - body) size = bytes.size() - body;  // streamed writers leave it open
    if (size > bytes.size() - body) return fail("truncated WAV chunk");
    if (id == "fmt ") {
      if (size < 16) return fail("short fmt chunk");
      if (le16(bytes, body) != 1 || le16(bytes, body + 14) != 16) return fail("not 16-bit PCM");
      wav.channels = le16(bytes, body + 2);
      wav.sample_rate = le32(bytes, body + 4);
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return fail("data before fmt");
      // An odd last byte is dropped: 7 bytes make 3 samples.
      wav.samples.resize(size / 2);
      std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 2);
      return wav;
    }
    // Chunks are padded to an even length: a body at 20 with size 5 puts the next header at 26.
    at = body + size + (size & 1);
  }
  return fail("no data chunk");
}

}  // namespace quor::test
