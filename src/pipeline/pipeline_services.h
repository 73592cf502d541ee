#pragma once
// What the dictation pipeline needs from the rest of the program, as one
// interface: the settings, the foreground application, the dictionary and
// glossary, the microphone, the speech and chat services, the selection, the
// output and the history. The program wires the real modules in
// (pipeline/default_services.h); tests give fakes.
//
// Thread safety: implementations must accept calls from any thread; the
// pipeline never calls two of them at once for the same dictation, but
// different dictations' tasks may overlap (a late speech task, a new start).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "storage/dictionary_store.h"
#include "storage/history_store.h"
#include "storage/zod_config.h"
#include "audio/capture.h"
#include "output/output_method.h"
#include "runtime/channel.h"
#include "stt/stt_provider.h"
#include "zod_detector/zod_detector.h"

namespace quor {

// The running microphone of one dictation. stop() ends the capture, after
// which the chunk receiver reports its end; dropping the object stops it too.
class CaptureControl {
 public:
  virtual ~CaptureControl() = default;
  virtual void stop() = 0;
  // The latest input level, 0.0 to 1.0.
  [[nodiscard]] virtual float level() const = 0;
};

// A capture that runs, with the receiving end of its chunks (16-bit
// little-endian mono PCM), which ends once the capture has stopped.
struct OpenedCapture {
  std::unique_ptr<CaptureControl> capture;
  runtime::Receiver<audio::PcmChunk> chunks;
};

// What the polishing stage gets for one dictation.
struct PolishJob {
  const ZodConfig* config = nullptr;
  const TargetZod* target = nullptr;
  const std::vector<DictionaryWord>* words = nullptr;
  std::string raw_text;
  std::optional<std::string> selection;
};

class PipelineServices {
 public:
  virtual ~PipelineServices() = default;

  // The settings as the settings manager loads them; the defaults when
  // loading fails.
  [[nodiscard]] virtual ZodConfig load_config() = 0;
  // The application that has the keyboard focus.
  [[nodiscard]] virtual TargetZod detect_target_zod() = 0;
  // The user's dictionary words (empty when the store cannot be read).
  [[nodiscard]] virtual std::vector<DictionaryWord> dictionary_words() = 0;
  // The glossary merged with `words`, as the speech service's prompt.
  [[nodiscard]] virtual std::optional<std::string> vocabulary_prompt(const std::vector<DictionaryWord>& words) = 0;
  // The transcript corrected by the glossary merged with `words`.
  [[nodiscard]] virtual std::string apply_glossary(const std::vector<DictionaryWord>& words,
                                                   std::string_view transcript) = 0;

  // Opens the default microphone; blocks until it runs or fails. The error
  // is of kind ErrorKind::Timeout when the device did not open in time.
  [[nodiscard]] virtual Result<OpenedCapture> start_audio_capture(const audio::CaptureConfig& config) = 0;

  // A new, unconnected speech-recognition provider for the `stt_provider`
  // setting, on the pipeline's shared HTTP client.
  [[nodiscard]] virtual std::unique_ptr<stt::SttProvider> create_stt_provider(std::string_view provider) = 0;

  // Whether the polishing stage runs for these settings.
  [[nodiscard]] virtual bool polish_enabled(const ZodConfig& config) = 0;
  // The polishing stage (the caller has set Polishing): the chat model with
  // its fallbacks, `aborted` read after every call. The text to output, or
  // nothing when an abort was found (the dictation then ends without output).
  [[nodiscard]] virtual std::optional<std::string> polish(const PolishJob& job,
                                                          const std::function<bool()>& aborted) = 0;

  // The text selected in the focused application `app` (copy chord,
  // clipboard restored), or nothing.
  [[nodiscard]] virtual std::optional<std::string> capture_selected_text(std::string_view app) = 0;
  // The text as it will be delivered: snippets expanded, output normalised.
  [[nodiscard]] virtual std::string prepare_output_text(std::string_view text) = 0;
  // Types or pastes `text` into the focused application `app`.
  [[nodiscard]] virtual Status output_text(output::OutputMode mode, std::string_view app, const std::string& text) = 0;

  // Inserts one history row and prunes the table.
  [[nodiscard]] virtual Status save_history(const NewHistoryRow& row) = 0;
  // Saves a recording whose recognition failed; the file's path, or nothing.
  [[nodiscard]] virtual std::optional<std::string> save_failed_recording(std::span<const std::uint8_t> pcm) = 0;
};

}  // namespace quor
