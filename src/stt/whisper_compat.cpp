/*
 * Collects PCM in memory and leaves all network work to `disconnect`. A session is one `connect`,
 * then `send_audio` calls, then `disconnect`, which cuts the buffer into chunks, uploads them in
 * turn through `transcribe_chunk`, filters each answer, and joins and filters the texts again. An
 * absent result means there is nothing to report, while an error means an upload or its decoding
 * failed. `config_` and `buffer_` carry the session between calls and are used without a lock.
 */
#include "stt/whisper_compat.h"

#include <fmt/format.h>

#include <algorithm>

#include "audio/wav.h"
#include "core/log.h"
#include "core/unicode.h"
#include "net/text.h"
#include "stt/hallucinations.h"

namespace quor::stt {

namespace {
constexpr std::string_view kLog = "quor_varnu::stt::whisper_compat";
}  // namespace

// A null `client` is replaced here, so `transcribe_chunk` can use `client_` without a check.
WhisperCompatProvider::WhisperCompatProvider(SttProviderInfo info, std::shared_ptr<net::HttpClient> client,
                                             std::vector<std::pair<std::string, std::string>> extra_fields,
                                             WhisperLimits limits)
    : info_(std::move(info)),
      extra_fields_(std::move(extra_fields)),
      client_(client ? std::move(client) : std::make_shared<net::HttpClient>()),
      limits_(limits) {}

Status WhisperCompatProvider::connect(const SttSessionConfig& config) {
  // Checked before anything is stored, so a refused call leaves the earlier configuration and
  // audio in place.
  if (config.api_key.empty()) return fail(fmt::format("{} API key is empty", info_.name));
  config_ = config;
  buffer_.clear();
  log::info(kLog, "{} provider ready (buffering mode)", info_.name);
  return {};
}

Status WhisperCompatProvider::send_audio(std::span<const std::uint8_t> pcm) {
  // Tested before the insert: a refused block adds nothing, and the audio buffered so far can
  // still be uploaded.
  if (buffer_.size() + pcm.size() > limits_.max_buffer_bytes)
    return fail(fmt::format("{}: audio exceeds maximum length (~66 min)", info_.name));
  buffer_.insert(buffer_.end(), pcm.begin(), pcm.end());
  return {};
}

Result<std::optional<SttEvent>> WhisperCompatProvider::receive() {
  return std::optional<SttEvent>();
}

Result<std::string> WhisperCompatProvider::transcribe_chunk(std::span<const std::uint8_t> pcm,
                                                            const SttSessionConfig& config) {
  const std::vector<std::uint8_t> wav = audio::encode_wav(pcm, config.sample_rate);
  std::vector<net::FormPart> parts;
  parts.push_back(net::FormPart::text("model", info_.model));
  parts.push_back(net::FormPart::file("file", std::string(wav.begin(), wav.end()), "audio.wav", "audio/wav"));
  // Both an absent language and "multi" leave the field out; "multi" is a setting of this program,
  // not a language code to send.
  if (config.language && *config.language != "multi")
    parts.push_back(net::FormPart::text("language", *config.language));
  if (config.prompt && !unicode::is_blank(*config.prompt))
    parts.push_back(net::FormPart::text("prompt", *config.prompt));
  for (const auto& [field, value] : extra_fields_) parts.push_back(net::FormPart::text(field, value));

  auto request = net::Request::post(info_.endpoint);
  request.bearer_auth(config.api_key).multipart(std::move(parts)).timeout(limits_.request_timeout);
  if (config.cancel) request.cancel_token(*config.cancel);
  auto response = client_->send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  const std::string body = response->text();

  if (!response->is_success()) {
    const std::string_view preview = net::cut_at_char_boundary(body, 200);
    const std::string status = response->status_text();
    log::error(kLog, "{} HTTP {}: {}", info_.name, status, preview);
    // These statuses get an error kind and a fixed code in place of the response text, which goes
    // only to the log.
    if (response->status == 401 || response->status == 403) return fail(ErrorKind::Auth, "STT_AUTH_ERROR");
    if (response->status == 429) return fail(ErrorKind::RateLimited, "STT_RATE_LIMIT");
    return fail(fmt::format("{} error ({}): {}", info_.name, status, preview));
  }

  nlohmann::json value;
  try {
    value = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(fmt::format("error decoding response body: {}", e.what()));
  }
  // Valid JSON without a "text" string counts as an empty transcript, not as a failure;
  // `disconnect` then skips the chunk.
  if (!value.is_object()) return std::string();
  auto it = value.find("text");
  if (it == value.end() || !it->is_string()) return std::string();
  return std::string(unicode::trim(it->get_ref<const std::string&>()));
}

Result<std::optional<std::string>> WhisperCompatProvider::disconnect(const ProgressCallback& progress) {
  if (!config_) return std::optional<std::string>();
  const SttSessionConfig config = *config_;
  const std::string filter_language = config.language.value_or("multi");

  // `config_` stays set after an upload, so a repeated `disconnect` gets this far and ends on the
  // emptied buffer.
  if (buffer_.empty()) {
    log::info(kLog, "{}: no audio buffered, skipping", info_.name);
    return std::optional<std::string>();
  }
  // Two bytes per mono sample: at 16000 Hz, 48000 bytes are 48000 / 32000 = 1.5 s.
  const double seconds = static_cast<double>(buffer_.size()) / (2.0 * config.sample_rate);
  if (seconds < limits_.min_seconds) {
    log::info(kLog, "{}: dropping {:.2f}s clip (< {:.2f}s minimum)", info_.name, seconds, limits_.min_seconds);
    buffer_.clear();
    return std::optional<std::string>();
  }

  std::vector<std::uint8_t> pcm;
  // Empties `buffer_` before the first upload, so audio of a failed run is not sent again by a
  // later call.
  pcm.swap(buffer_);
  const std::size_t chunk = limits_.chunk_bytes;
  // Rounds up: 25 bytes in chunks of 10 give (25 + 9) / 10 = 3, the last one 5 bytes long.
  // `chunk_bytes` must be above zero, and even so that no 16-bit sample is split between chunks.
  const auto total = static_cast<std::uint32_t>(std::max<std::size_t>(1, (pcm.size() + chunk - 1) / chunk));
  log::info(kLog, "{}: sending {:.1f}s of audio for transcription ({} chunk(s))", info_.name, seconds, total);
  if (progress) progress(0, total);

  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < total; ++i) {
    const std::size_t begin = static_cast<std::size_t>(i) * chunk;
    const std::size_t len = std::min(chunk, pcm.size() - begin);
    auto text = transcribe_chunk(std::span<const std::uint8_t>(pcm).subspan(begin, len), config);
    // The first failure ends the run, and the texts of earlier chunks are dropped with it.
    if (!text) return std::unexpected(std::move(text.error()));
    // A phrase at the edge of a chunk may lie in the middle of the joined text, where the later
    // pass would not remove it.
    std::string kept = filter_hallucinations(*text, filter_language);
    if (!kept.empty()) texts.push_back(std::move(kept));
    if (progress) progress(i + 1, total);
  }

  std::string joined;
  for (const auto& t : texts) {
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  const std::string transcript(unicode::trim(joined));
  log::info(kLog, "{} transcription: {} chars from {} chunk(s)", info_.name, unicode::char_count(transcript), total);
  if (transcript.empty()) return std::optional<std::string>();

  if (config.prompt && is_prompt_echo(transcript, *config.prompt)) {
    log::info(kLog, "{}: dropped echo of the vocabulary prompt", info_.name);
    return std::optional<std::string>();
  }

  // Catches phrases split between chunks: "Thanks for" and "watching." each pass the filter alone,
  // but joined they form a listed phrase.
  std::string filtered = filter_hallucinations(transcript, filter_language);
  if (filtered != transcript)
    log::info(kLog, "{}: dropped known hallucination from {}", info_.name, debug_quoted(transcript));
  if (filtered.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(filtered));
}

// An echo must meet two conditions: each spoken word occurs in the prompt, and more than half of
// the prompt's words were spoken. The second keeps a short dictation that merely uses a few of the
// terms. Word order plays no part.
bool is_prompt_echo(std::string_view transcript, std::string_view prompt) {
  const std::vector<std::string> spoken = hallucination_words(transcript);
  const std::vector<std::string> listed = hallucination_words(prompt);
  if (spoken.empty() || listed.empty()) return false;
  auto in = [](const std::vector<std::string>& words, const std::string& w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  if (!std::all_of(spoken.begin(), spoken.end(), [&](const std::string& w) { return in(listed, w); })) return false;
  const auto matched = std::count_if(listed.begin(), listed.end(), [&](const std::string& w) { return in(spoken, w); });
  // Doubling avoids the rounding of a halved size: 3 of 5 words suffice (6 > 5), 2 of 4 do not (4
  // > 4 is false). A word repeated in the prompt counts each time on both sides.
  return 2 * static_cast<std::size_t>(matched) > listed.size();
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Compared as unsigned, since bytes from 0x80 up may be negative as `char` and would pass
        // as control characters. They are copied as they are, which keeps UTF-8 text readable.
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace quor::stt
