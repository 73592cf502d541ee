/*
 * Checks the fixed mapping between pipeline states and their display name, serialised name, tray
 * tooltip and numeric code. One table drives the comparisons, with the code read in both
 * directions, and a second test covers codes that belong to no state.
 */
#include "pipeline/pipeline_state.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

struct StateRow {
  PipelineState state;
  std::uint8_t code;
  const char* display;
  const char* serialised;
  const char* tooltip;
};

TEST(PipelineStateTest, NamesTooltipsAndCodes) {
  // Preparing stands second but has code 5, while Recording after it has 1, so a state's code
  // cannot be worked out from its place in the sequence.
  const StateRow rows[] = {
      {PipelineState::Idle, 0, "Idle", "idle", "Quor Dive"},
      {PipelineState::Preparing, 5, "Preparing", "preparing", "Quor Dive \u2014 Preparing microphone..."},
      {PipelineState::Recording, 1, "Recording", "recording", "Quor Dive \u2014 Recording..."},
      {PipelineState::Transcribing, 2, "Transcribing", "transcribing", "Quor Dive \u2014 Transcribing..."},
      {PipelineState::Polishing, 3, "Polishing", "polishing", "Quor Dive \u2014 Polishing..."},
      {PipelineState::Outputting, 4, "Outputting", "outputting", "Quor Dive \u2014 Outputting..."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.display);
    EXPECT_EQ(display_name(r.state), r.display);
    EXPECT_EQ(fmt::format("{}", r.state), r.display);
    EXPECT_EQ(serialised_name(r.state), r.serialised);
    EXPECT_EQ(nlohmann::json(r.state), nlohmann::json(r.serialised));
    EXPECT_EQ(tray_tooltip(r.state), r.tooltip);
    EXPECT_EQ(to_state_code(r.state), r.code);
    EXPECT_EQ(from_state_code(r.code), r.state);
  }
}

TEST(PipelineStateTest, UnknownCodesReadAsIdle) {
  // The table uses 0 to 5, so 6 is the first free code and 255 the largest a uint8_t holds.
  for (int code : {6, 7, 200, 255}) EXPECT_EQ(from_state_code(static_cast<std::uint8_t>(code)), PipelineState::Idle);
}

}  // namespace
}  // namespace quor
