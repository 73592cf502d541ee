#include "audio/level_emitter.h"

namespace quor::audio {

void run_level_emitter(runtime::Sleeper& sleeper, EventSink& events,
                       const std::function<std::optional<float>()>& read_level) {
  for (;;) {
    sleeper.sleep_for(kLevelInterval);
    auto level = read_level();
    if (!level) return;
    // Only the capsule draws the level; the main window would run a script
    // 20 times a second for nothing, hidden or not.
    events.emit(kCapsuleWindow, "audio:volume", *level);
  }
}

}  // namespace quor::audio
