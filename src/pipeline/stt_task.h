#pragma once
// The speech task of one dictation: feeds the microphone's chunks to the
// speech-recognition provider, relays the provider's results to the page,
// collects the transcript in the run's text and, after a recognition error,
// saves the recording. It ends when the capture has ended and the transcript
// has been fetched, and then wakes the stop that waits for it.
//
// Once its run is abandoned (aborted, or the stop gave up waiting) the task
// stays silent: it emits nothing and saves nothing, and its upload has been
// cancelled.
//
// Thread safety: runs on a thread of its own; it shares only the run.

#include <memory>

#include "pipeline/pipeline_run.h"
#include "pipeline/pipeline_services.h"
#include "runtime/event_sink.h"

namespace quor {

void stt_receive_task(EventSink& events, PipelineServices& services, runtime::Receiver<audio::PcmChunk> chunks,
                      std::unique_ptr<stt::SttProvider> provider, std::shared_ptr<PipelineRun> run);

// Saves the run's recording once (the first caller wins), logs the path and
// announces it with "audio:saved".
void save_failed_run_recording(EventSink& events, PipelineServices& services, PipelineRun& run);

}  // namespace quor
