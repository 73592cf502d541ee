#pragma once
// The pipeline's states, their names, tray tooltips and the one-byte code that
// PipelineHandle keeps in its atomic state cell.
//
// Thread safety: pure functions and constants.

#include <cstdint>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quor {

enum class PipelineState : std::uint8_t { Idle, Preparing, Recording, Transcribing, Polishing, Outputting };

// "Idle", "Preparing", ...: the text form used in log lines.
[[nodiscard]] std::string_view display_name(PipelineState state);
// "idle", "preparing", ...: the form the page receives.
[[nodiscard]] std::string_view serialised_name(PipelineState state);
// The tray tooltip shown while the pipeline is in `state`.
[[nodiscard]] std::string_view tray_tooltip(PipelineState state);

// The state cell's own numbering: Idle 0, Recording 1, Transcribing 2,
// Polishing 3, Outputting 4, Preparing 5. Any other code reads as Idle.
namespace state_code {
inline constexpr std::uint8_t kIdle = 0;
inline constexpr std::uint8_t kRecording = 1;
inline constexpr std::uint8_t kTranscribing = 2;
inline constexpr std::uint8_t kPolishing = 3;
inline constexpr std::uint8_t kOutputting = 4;
inline constexpr std::uint8_t kPreparing = 5;
}  // namespace state_code

[[nodiscard]] std::uint8_t to_state_code(PipelineState state);
[[nodiscard]] PipelineState from_state_code(std::uint8_t code);

inline void to_json(nlohmann::json& j, PipelineState state) {
  j = std::string(serialised_name(state));
}

}  // namespace quor

template <>
struct fmt::formatter<quor::PipelineState> : fmt::formatter<std::string_view> {
  auto format(quor::PipelineState s, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(quor::display_name(s), ctx);
  }
};
