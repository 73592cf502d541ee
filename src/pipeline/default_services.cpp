/*
 * Carries out the pipeline's services by passing them to the modules held in env_, adapting
 * arguments and failures on the way. The dictionary words a caller passes in are merged with the
 * loaded glossary for the vocabulary prompt, the transcript correction and the polish stage alike.
 * Output and selection capture share the same keyboard, clipboard and sleeper, and both derive
 * their key chords from the application's name. env_, capture_threads_ and parked_ last from one
 * dictation to the next.
 */
#include "pipeline/default_services.h"

#include "audio/recordings.h"
#include "llm/llm_provider.h"
#include "output/selection.h"
#include "output/terminal.h"
#include "snippets/snippets.h"

namespace quor {
namespace {

// The running microphone behind the pipeline's CaptureControl.
class RunningCapture final : public CaptureControl {
 public:
  explicit RunningCapture(audio::AudioCapture capture) : capture_(std::move(capture)) {}
  void stop() override { capture_.stop(); }
  float level() const override { return capture_.level(); }

 private:
  audio::AudioCapture capture_;
};

}  // namespace

ZodConfig DefaultPipelineServices::load_config() {
  auto loaded = env_.config.load();
  // A settings load that fails yields the defaults, so the caller cannot tell the two cases apart.
  return loaded ? std::move(*loaded) : ZodConfig::default_config();
}

TargetZod DefaultPipelineServices::detect_target_zod() {
  // Without quor:: the name would find this member function, which takes no argument, and the call
  // would not compile.
  return quor::detect_target_zod(env_.windows);
}

std::vector<DictionaryWord> DefaultPipelineServices::dictionary_words() {
  return env_.dictionary.list_words();
}

Glossary DefaultPipelineServices::merged_glossary(const std::vector<DictionaryWord>& words) {
  // The merge is done anew on each call with the words given, so a changed word list needs no
  // invalidation here.
  return merge_glossary_terms(load_glossary(env_.glossary_cache, env_.locator), words);
}

std::optional<std::string> DefaultPipelineServices::vocabulary_prompt(const std::vector<DictionaryWord>& words) {
  return build_vocabulary_prompt(merged_glossary(words).terms);
}

std::string DefaultPipelineServices::apply_glossary(const std::vector<DictionaryWord>& words,
                                                    std::string_view transcript) {
  return quor::apply_glossary(merged_glossary(words), transcript);
}

Result<OpenedCapture> DefaultPipelineServices::start_audio_capture(const audio::CaptureConfig& config) {
  auto started = audio::start_audio_capture(env_.audio_host, config, capture_threads_, env_.audio_open_timeout);
  if (!started) return std::unexpected(std::move(started.error()));
  return OpenedCapture{std::make_unique<RunningCapture>(std::move(started->capture)), std::move(started->chunks)};
}

std::unique_ptr<stt::SttProvider> DefaultPipelineServices::create_stt_provider(std::string_view provider) {
  return stt::create_stt_provider(provider, env_.http_client, env_.stt_endpoints);
}

bool DefaultPipelineServices::polish_enabled(const ZodConfig& config) {
  // Makes the same check that polish() starts with, so the two agree as long as the config and
  // defaults do.
  return llm::polish_config(config, env_.default_models.get()).has_value();
}

std::optional<std::string> DefaultPipelineServices::polish(const PolishJob& job, const std::function<bool()>& aborted) {
  const auto& defaults = env_.default_models.get();
  auto config = llm::polish_config(*job.config, defaults);
  // Without a polish config the raw transcript is the result, not nullopt.
  if (!config) return job.raw_text;
  auto provider = llm::create_llm_provider(env_.http_client);
  // A named local, because input keeps a pointer to it that must stay valid until run_polish_stage
  // returns.
  const Glossary glossary = merged_glossary(*job.words);
  llm::PolishContext context{*provider, *config, parked_, defaults, env_.presets, env_.events, aborted};
  llm::PolishInput input;
  input.raw_text = job.raw_text;
  input.words = *job.words;
  input.glossary = &glossary;
  input.selection = job.selection;
  input.app_type = job.target->zod_dera;
  input.stt_language = job.config->stt_language;
  input.target_lang = job.config->target_lang;
  input.translate = job.config->translate_enabled;
  return llm::run_polish_stage(context, input).output;
}

std::optional<std::string> DefaultPipelineServices::capture_selected_text(std::string_view app) {
  return output::capture_selected_text(output_deps(), output::is_terminal_app(app));
}

std::string DefaultPipelineServices::prepare_output_text(std::string_view text) {
  std::vector<Snippet> snippets;
  if (auto listed = env_.snippets.list()) snippets = std::move(*listed);  // unreadable: no expansion
  // Snippets are expanded first so that the leading space is decided by the final text: an
  // expansion that puts a line break in front gets none.
  return output::normalize_output_text(expand_snippets(snippets, text));
}

Status DefaultPipelineServices::output_text(output::OutputMode mode, std::string_view app, const std::string& text) {
  auto method = output::make_output_method(mode, output_deps(), output::is_terminal_app(app));
  return method->output(text);
}

Status DefaultPipelineServices::save_history(const NewHistoryRow& row) {
  return env_.history.insert_and_prune(row);
}

std::optional<std::string> DefaultPipelineServices::save_failed_recording(std::span<const std::uint8_t> pcm) {
  return audio::save_failed_recording(env_.app_data_dir(), pcm);
}

}  // namespace quor
