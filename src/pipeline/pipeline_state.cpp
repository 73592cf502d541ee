/*
 * Translates pipeline states into their texts and into one-byte codes and back. The texts come
 * from one table indexed by the enumerator's value, while the codes go through two switches, so
 * code numbers need not follow the enumeration's order. Unknown values fall back to Idle in both
 * directions.
 */
#include "pipeline/pipeline_state.h"

#include <array>

namespace quor {
namespace {

// The views point at string literals, so they stay valid for the whole run.
struct StateNames {
  std::string_view display;
  std::string_view serialised;
  std::string_view tooltip;
};

// Indexed by the enumeration's own order.
constexpr std::array<StateNames, 6> kNames = {{
    {"Idle", "idle", "Quor Dive"},
    {"Preparing", "preparing", "Quor Dive \u2014 Preparing microphone..."},
    {"Recording", "recording", "Quor Dive \u2014 Recording..."},
    {"Transcribing", "transcribing", "Quor Dive \u2014 Transcribing..."},
    {"Polishing", "polishing", "Quor Dive \u2014 Polishing..."},
    {"Outputting", "outputting", "Quor Dive \u2014 Outputting..."},
}};

const StateNames& names(PipelineState s) {
  // A value outside the table, such as 6 with its six rows, gets row 0, Idle's.
  auto i = static_cast<std::size_t>(s);
  return kNames[i < kNames.size() ? i : 0];
}

}  // namespace

std::string_view display_name(PipelineState state) {
  return names(state).display;
}
std::string_view serialised_name(PipelineState state) {
  return names(state).serialised;
}
std::string_view tray_tooltip(PipelineState state) {
  return names(state).tooltip;
}

std::uint8_t to_state_code(PipelineState state) {
  switch (state) {
    case PipelineState::Idle: return state_code::kIdle;
    case PipelineState::Recording: return state_code::kRecording;
    case PipelineState::Transcribing: return state_code::kTranscribing;
    case PipelineState::Polishing: return state_code::kPolishing;
    case PipelineState::Outputting: return state_code::kOutputting;
    case PipelineState::Preparing: return state_code::kPreparing;
  }
  // Reached only by a value that is no listed enumerator; without a default label, compilers can
  // warn about a forgotten state.
  return state_code::kIdle;
}

PipelineState from_state_code(std::uint8_t code) {
  switch (code) {
    case state_code::kRecording: return PipelineState::Recording;
    case state_code::kTranscribing: return PipelineState::Transcribing;
    case state_code::kPolishing: return PipelineState::Polishing;
    case state_code::kOutputting: return PipelineState::Outputting;
    case state_code::kPreparing: return PipelineState::Preparing;
    // Idle's own code has no case and lands here together with unknown codes.
    default: return PipelineState::Idle;
  }
}

}  // namespace quor
