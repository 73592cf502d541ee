#include "pipeline/stt_task.h"

#include <string>
#include <utility>

#include "core/log.h"

namespace quor {
namespace {

constexpr std::string_view kTarget = "quor_varnu::pipeline";

// Appends `text` to the run's transcript and returns the whole of it.
std::string append_text(PipelineRun& run, std::string_view text) {
  return run.accumulated_text.with([&](std::string& acc) {
    acc += text;
    return acc;
  });
}

void emit(EventSink& events, const PipelineRun& run, std::string_view name, nlohmann::json payload) {
  if (!run.abandoned.load()) events.emit_all(name, std::move(payload));
}

// Handles one provider event. Returns false when the task must finish.
bool handle_event(EventSink& events, PipelineRun& run, const stt::SttEvent& ev) {
  if (auto* partial = std::get_if<stt::event::Partial>(&ev)) {
    emit(events, run, "stt:partial", partial->text);
  } else if (auto* final_text = std::get_if<stt::event::Final>(&ev)) {
    emit(events, run, "stt:final", append_text(run, final_text->text + " "));
  } else if (auto* error = std::get_if<stt::event::Error>(&ev)) {
    log::error(kTarget, "STT error: {}", error->message);
    run.stt_failed.store(true);
    emit(events, run, "pipeline:error", "STT error: " + error->message);
    return false;
  }
  return true;  // the speech markers are of no use here
}

// The page's code for a failed transcription: a refused key and a rate
// limit have codes of their own, whatever context the error gathered.
std::string stt_error_code(const Error& e) {
  switch (e.kind()) {
    case ErrorKind::Auth: return "STT_AUTH_ERROR";
    case ErrorKind::RateLimited: return "STT_RATE_LIMIT";
    default: return "STT error: " + e.what();
  }
}

}  // namespace

void save_failed_run_recording(EventSink& events, PipelineServices& services, PipelineRun& run) {
  auto path = run.save_recording_once(services);
  if (!path) return;
  log::info(kTarget, "Saved failed recording to {}", *path);
  events.emit_all("audio:saved", *path);
}

void stt_receive_task(EventSink& events, PipelineServices& services, runtime::Receiver<audio::PcmChunk> chunks,
                      std::unique_ptr<stt::SttProvider> provider, std::shared_ptr<PipelineRun> run) {
  bool capture_ended = false;
  bool feeding = true;
  while (feeding) {
    auto chunk = chunks.recv();
    if (!chunk) {
      capture_ended = true;
      break;
    }
    run->recording.with([&](std::vector<std::uint8_t>& rec) { rec.insert(rec.end(), chunk->begin(), chunk->end()); });
    (void)provider->send_audio(*chunk);  // a refused chunk stays in the recording copy only

    // Providers that stream results answer here; a buffering provider has no
    // event and answers at once, so the task sleeps on the chunk channel.
    for (;;) {
      auto ev = provider->receive();
      if (!ev) {
        log::error(kTarget, "STT recv error: {}", ev.error().what());
        run->stt_failed.store(true);
        feeding = false;
        break;
      }
      if (!*ev) break;
      if (!handle_event(events, *run, **ev)) {
        feeding = false;
        break;
      }
    }
  }
  { auto drop = std::move(chunks); }  // later chunks go nowhere

  if (capture_ended) {
    auto progress = [&events, run](std::uint32_t current, std::uint32_t total) {
      emit(events, *run, "stt:chunk_progress", stt::ChunkProgress{current, total}.to_json());
    };
    auto result = provider->disconnect(progress);
    if (result) {
      if (*result) emit(events, *run, "stt:final", append_text(*run, **result));
    } else if (run->abandoned.load()) {
      log::debug(kTarget, "STT disconnect ended after the dictation was abandoned: {}", result.error().what());
    } else {
      log::error(kTarget, "STT disconnect error: {}", result.error().what());
      run->stt_failed.store(true);
      emit(events, *run, "pipeline:error", stt_error_code(result.error()));
    }
  }

  if (run->stt_failed.load() && !run->abandoned.load()) save_failed_run_recording(events, services, *run);
  provider.reset();
  run->finished.notify();
}

}  // namespace quor
