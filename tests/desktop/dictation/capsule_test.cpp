// The capsule window of the real program, end to end: it places itself
// bottom-centre, a click on it starts a dictation while the virtual
// microphone speaks, a second click stops it, and the sentence lands in the
// focused window with one history row. The window's size and place follow
// the states, read from the X server as xwininfo reports them.

#include <gtest/gtest.h>

#include "desktop_harness.h"

namespace quor {
namespace {

using CapsuleDesktop = test::ProgramTest;

TEST_F(CapsuleDesktop, ClicksDictateIntoTheFocusedWindowAndTheWindowFollowsTheStates) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  ASSERT_NO_FATAL_FAILURE(start_program(capsule_settings(60), true));
  const std::string sentence = "good morning open the door";
  dictate_through_capsule(sentence, sentence);
}

}  // namespace
}  // namespace quor
