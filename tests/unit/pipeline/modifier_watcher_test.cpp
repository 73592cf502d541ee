#include "pipeline/modifier_watcher.h"

#include <gtest/gtest.h>

#include <memory>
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
      {"CS", true},   {"CSX", true},  // other keys are the machine's business
      {"cS", false},                  // right Ctrl does not count
      {"Cs", false},  {"CSc", true},  // the right one of a required modifier may be down too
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
      {{"", "C", "CS", "CS", "C", ""}, "P2R4"},          // one press, one release
      {{"cS", "cS", ""}, ""},                            // right Ctrl: nothing
      {{"CS", "CSX", "CS", "CS", "C", "CS"}, "P0R1P5"},  // spoiled until a required key goes up
      {{"CSX", "CS", "", "CS"}, "P3"},                   // other key first: no press until let go
      {{"CS", "CSA", "CS"}, "P0R1P2"},                   // an extra modifier is "combo up", not spoiled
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

// Edges fired by a watcher of Ctrl+Alt over a source that reports changes,
// as "P" and "R".
struct EventRun {
  std::string edges;
  int polls = 0;
  std::vector<std::chrono::milliseconds> sleeps;
};

EventRun watch_events(const char* initial, std::vector<const char*> changes) {
  test::FakeSleeper sleeper;
  std::mutex mu;
  std::string edges;
  std::vector<ModifierKeys> states;
  for (auto c : changes) states.push_back(keys(c));
  auto source = std::make_shared<test::ScriptedKeyEvents>(keys(initial), states);
  ModifierWatcher watcher(
      [&]() -> Result<std::unique_ptr<KeyStateSource>> {
        struct Forward : KeyStateSource {
          std::shared_ptr<test::ScriptedKeyEvents> s;
          ModifierKeys poll() override { return s->poll(); }
          bool reports_changes() const override { return true; }
          std::optional<ModifierKeys> next_change() override { return s->next_change(); }
          void interrupt() override { s->interrupt(); }
        };
        auto f = std::make_unique<Forward>();
        f->s = source;
        return std::unique_ptr<KeyStateSource>(std::move(f));
      },
      sleeper,
      {[&] {
         std::lock_guard l(mu);
         edges += 'P';
       },
       [&] {
         std::lock_guard l(mu);
         edges += 'R';
       }});
  EXPECT_TRUE(watcher.start(ModifierCombo{true, true, false, false}));
  EXPECT_TRUE(source->wait_drained()) << "the watcher did not take every change";
  watcher.stop();  // returns although the watcher waits for the next key
  EXPECT_FALSE(watcher.running());
  std::lock_guard l(mu);
  return {edges, source->polls(), sleeper.sleeps()};
}

TEST(ModifierWatcher, FollowsReportedKeyChangesWithoutPolling) {
  struct Case {
    const char* initial;
    std::vector<const char*> changes;
    const char* edges;
  };
  const Case cases[] = {
      {"", {"C", "CA", "C", "", "CA", "CAX", "CA", ""}, "PRPR"},
      {"CA", {"C"}, "PR"},             // already held when listening starts
      {"CAX", {"CA", "", "CA"}, "P"},  // spoiled from the start until let go
      {"", {"cA", "c", ""}, ""},       // right Ctrl does not count
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.initial);
    auto run = watch_events(c.initial, c.changes);
    EXPECT_EQ(run.edges, c.edges);
    EXPECT_EQ(run.polls, 1);  // the state is read once, when listening starts
    EXPECT_TRUE(run.sleeps.empty());
  }
}

}  // namespace
}  // namespace quor::pipeline
