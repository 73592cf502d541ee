/*
 * Hands a dictation's audio to the services for saving at most once.
 */
#include "pipeline/pipeline_run.h"

namespace quor {

std::optional<std::string> PipelineRun::save_recording_once(PipelineServices& services) {
  auto pcm = recording.get();
  if (pcm.empty()) return std::nullopt;
  // The exchange lets one caller through; an empty recording returns earlier without using it up.
  if (recording_saved_.exchange(true)) return std::nullopt;
  return services.save_failed_recording(pcm);
}

}  // namespace quor
