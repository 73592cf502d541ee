#include "pipeline/modifier_watcher.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/fake_hotkeys.h"
#include "support/fake_sleeper.h"

namespace quor::pipeline {
namespace {

// Key states by letters: C/c left/right Ctrl, A/a Alt, S/s Shift, W/w Win,
// X another key.
ModifierKeys keys(std::string_view spec) {
  ModifierKeys k;
  for (char ch : spec) switch (ch) {
      case 'C': k.left_ctrl = true; break;
      case 'c': k.right_ctrl = true; break;
      case 'A': k.left_alt = true; break;
      case 'a': k.right_alt = true; break;
      case 'S': k.left_shift = true; break;
      case 's': k.right_shift = true; break;
      case 'W': k.left_win = true; break;
      case 'w': k.right_win = true; break;
      case 'X': k.other_key_down = true; break;
    }
  return k;
}

TEST(ModifierComboDown, LeftKeysRequiredOthersUp) {
  const ModifierCombo ctrl_shift{true, false, true, false};
  struct Case {
    const char* down;
    bool combo;
  };
  const Case cases[] = {
      {"CS", true},  {"CSX", true},  // other keys are the machine's business
      {"cS", false},                 // right Ctrl does not count
      {"Cs", false}, {"CSc", true},  // the right one of a required modifier may be down too
      {"CSA", false}, {"CSa", false}, {"CSW", false}, {"CSw", false}, {"C", false}, {"", false},
  };
  for (auto c : cases) EXPECT_EQ(modifier_combo_down(ctrl_shift, keys(c.down)), c.combo) << c.down;
}

// Runs the machine over a sequence of key states for Ctrl+Shift and gives
// the edges, "P" and "R", with the index of the poll that fired them.
std::string run(std::vector<const char*> polls) {
  const ModifierCombo ctrl_shift{true, false, true, false};
  ModifierWatcherMachine m;
  std::string out;
  for (std::size_t i = 0; i < polls.size(); ++i) {
    auto k = keys(polls[i]);
    if (auto e = m.step(modifier_combo_down(ctrl_shift, k), !k.other_key_down))
      out += (*e == HotkeyEdge::Pressed ? "P" : "R") + std::to_string(i);
  }
  return out;
}

TEST(ModifierWatcherMachine, Sequences) {
  struct Case {
    std::vector<const char*> polls;
    std::string edges;
  };
  const Case cases[] = {
      {{"", "C", "CS", "CS", "C", ""}, "P2R4"},           // one press, one release
      {{"cS", "cS", ""}, ""},                             // right Ctrl: nothing
      {{"CS", "CSX", "CS", "CS", "C", "CS"}, "P0R1P5"},   // spoiled until a required key goes up
      {{"CSX", "CS", "", "CS"}, "P3"},                    // other key first: no press until let go
      {{"CS", "CSA", "CS"}, "P0R1P2"},                    // an extra modifier is "combo up", not spoiled
      {{"CS", "", "CS", ""}, "P0R1P2R3"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.polls), c.edges);
}

TEST(ModifierWatcher, PollsEvery16msAndFiresCallbacksInOrder) {
  test::FakeSleeper sleeper;
  std::mutex mu;
  std::vector<std::string> events;
  auto script = std::make_shared<test::ScriptedKeyState>(
      std::vector<ModifierKeys>{keys(""), keys("CA"), keys("CA"), keys(""), keys("CA"), keys("CAX"), keys("")});
  ModifierWatcher watcher(
      [&]() -> Result<std::unique_ptr<KeyStateSource>> {
        struct Forward : KeyStateSource {
          std::shared_ptr<test::ScriptedKeyState> s;
          ModifierKeys poll() override { return s->poll(); }
        };
        auto f = std::make_unique<Forward>();
        f->s = script;
        return std::unique_ptr<KeyStateSource>(std::move(f));
      },
      sleeper,
      {[&] {
         std::lock_guard l(mu);
         events.push_back("pressed");
       },
       [&] {
         std::lock_guard l(mu);
         events.push_back("released");
       }});
  ASSERT_TRUE(watcher.start(ModifierCombo{true, true, false, false}));
  while (script->polls() < 10) std::this_thread::yield();
  watcher.stop();
  EXPECT_FALSE(watcher.running());
  std::lock_guard l(mu);
  EXPECT_EQ(events, (std::vector<std::string>{"pressed", "released", "pressed", "released"}));
  for (auto d : sleeper.sleeps()) EXPECT_EQ(d, std::chrono::milliseconds(16));
}

}  // namespace
}  // namespace quor::pipeline
