#pragma once
// The level meter's feed: every 50 ms while the dictation records, the input
// level goes to the capsule window as "audio:volume" (the shell draws the
// capsule's meter from it).

#include <chrono>
#include <functional>
#include <optional>

#include "runtime/clock.h"
#include "runtime/event_sink.h"

namespace quor::audio {

inline constexpr std::chrono::milliseconds kLevelInterval{50};

// Sleeps 50 ms, then asks `read_level`: nullopt (the dictation left
// Recording) ends the loop without a last event; a level is emitted to the
// capsule window as "audio:volume" with the level as a JSON number, and the
// loop goes on. Runs on the caller's thread until it ends.
void run_level_emitter(runtime::Sleeper& sleeper, EventSink& events,
                       const std::function<std::optional<float>()>& read_level);

}  // namespace quor::audio
