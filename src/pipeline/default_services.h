#pragma once
// The pipeline's services made of the program's real modules: the settings
// manager, the three stores, the window system, the microphone, the speech
// and chat clients on one shared HTTP client, the keyboard and clipboard,
// and the recordings folder.
//
// Thread safety: any thread, as PipelineServices requires; every module used
// here is itself safe to call from any thread, and the parked-models map has
// its own lock.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "audio/audio_input.h"
#include "audio/capture.h"
#include "glossary/glossary.h"
#include "llm/polish.h"
#include "llm/scene.h"
#include "net/http_client.h"
#include "output/clipboard.h"
#include "output/keyboard.h"
#include "pipeline/pipeline_services.h"
#include "runtime/clock.h"
#include "runtime/event_sink.h"
#include "shared_config/default_models.h"
#include "shared_config/resources.h"
#include "storage/config_manager.h"
#include "storage/dictionary_store.h"
#include "storage/history_store.h"
#include "storage/snippet_store.h"
#include "stt/stt_provider.h"
#include "zod_detector/zod_detector.h"

namespace quor {

// Everything the real services use; each reference must outlive them.
struct PipelineEnvironment {
  ConfigManager& config;
  DictionaryStore& dictionary;
  HistoryStore& history;
  SnippetStore& snippets;
  WindowSystem& windows;
  std::shared_ptr<audio::AudioHost> audio_host;
  output::KeyboardFactory& keyboard;
  output::Clipboard& clipboard;
  runtime::Sleeper& sleeper;
  GlossaryCache& glossary_cache;
  ResourceLocator locator;
  DefaultModelsOnce& default_models;
  BuiltinScenePresets& presets;
  EventSink& events;
  // The application data folder (recordings go below it).
  std::function<Result<std::filesystem::path>()> app_data_dir;
  // The HTTP client the pipeline shares with the pre-warm.
  std::shared_ptr<net::HttpClient> http_client;
  stt::SttEndpoints stt_endpoints{};
  std::chrono::milliseconds audio_open_timeout = audio::kAudioOpenTimeout;
};

class DefaultPipelineServices final : public PipelineServices {
 public:
  explicit DefaultPipelineServices(PipelineEnvironment env) : env_(std::move(env)) {}

  [[nodiscard]] ZodConfig load_config() override;
  [[nodiscard]] TargetZod detect_target_zod() override;
  [[nodiscard]] std::vector<DictionaryWord> dictionary_words() override;
  [[nodiscard]] std::optional<std::string> vocabulary_prompt(const std::vector<DictionaryWord>& words) override;
  [[nodiscard]] std::string apply_glossary(const std::vector<DictionaryWord>& words,
                                           std::string_view transcript) override;
  [[nodiscard]] Result<OpenedCapture> start_audio_capture(const audio::CaptureConfig& config) override;
  [[nodiscard]] std::unique_ptr<stt::SttProvider> create_stt_provider(std::string_view provider) override;
  [[nodiscard]] bool polish_enabled(const ZodConfig& config) override;
  [[nodiscard]] std::optional<std::string> polish(const PolishJob& job, const std::function<bool()>& aborted) override;
  [[nodiscard]] std::optional<std::string> capture_selected_text(std::string_view app) override;
  [[nodiscard]] std::string prepare_output_text(std::string_view text) override;
  [[nodiscard]] Status output_text(output::OutputMode mode, std::string_view app, const std::string& text) override;
  [[nodiscard]] Status save_history(const NewHistoryRow& row) override;
  [[nodiscard]] std::optional<std::string> save_failed_recording(std::span<const std::uint8_t> pcm) override;

  [[nodiscard]] const std::shared_ptr<net::HttpClient>& http_client() const { return env_.http_client; }

 private:
  [[nodiscard]] Glossary merged_glossary(const std::vector<DictionaryWord>& words);
  [[nodiscard]] output::OutputDeps output_deps() { return {env_.keyboard, env_.clipboard, env_.sleeper}; }

  PipelineEnvironment env_;
  // The microphone's capture thread, kept for every dictation; joined when
  // the services go, after the pipeline and its captures.
  audio::CaptureThreads capture_threads_;
  llm::ParkedModels parked_;
};

}  // namespace quor
