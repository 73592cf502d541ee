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
bool handle_event(EventSink& events, PipelineRun& run, SttEvent& ev) {
  switch (ev.kind) {
    case SttEvent::Kind::Partial:
      emit(events, run, "stt:partial", ev.text);
      return true;
    case SttEvent::Kind::Final: {
      std::string piece = ev.text + " ";
      emit(events, run, "stt:final", append_text(run, piece));
      return true;
    }
    case SttEvent::Kind::Error:
      log::error(kTarget, "STT error: {}", ev.text);
      run.stt_failed.store(true);
      emit(events, run, "pipeline:error", "STT error: " + ev.text);
      return false;
    default:
      return true;
  }
}

std::string stt_error_code(const Error& e) {
  const std::string all = e.chain();
  if (all.find("STT_AUTH_ERROR") != std::string::npos) return "STT_AUTH_ERROR";
  if (all.find("STT_RATE_LIMIT") != std::string::npos) return "STT_RATE_LIMIT";
  return "STT error: " + e.what();
}

}  // namespace

void save_failed_run_recording(EventSink& events, PipelineServices& services, PipelineRun& run) {
  auto path = run.save_recording_once(services);
  if (!path) return;
  log::info(kTarget, "Saved failed recording to {}", *path);
  events.emit_all("audio:saved", *path);
}

void stt_receive_task(EventSink& events, PipelineServices& services, runtime::Receiver<audio::PcmChunk> chunks,
                      std::unique_ptr<SttProvider> provider, std::shared_ptr<PipelineRun> run) {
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
      emit(events, *run, "stt:chunk_progress", nlohmann::json{{"current", current}, {"total", total}});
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
