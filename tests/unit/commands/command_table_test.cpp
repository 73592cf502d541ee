// The command table as the page meets it: every name, its run mode, exact
// matching, arguments refused before the body runs, and every call answered
// exactly once, also while a dictation is processed and at shutdown.

#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/command_fixture.h"

namespace quor::test {
namespace {

using commands::RunMode;
using ::testing::IsEmpty;

TEST(CommandTable, HoldsTheThirtyThreeCommandsWithTheirModes) {
  CommandFixture f;
  const std::set<std::string> at_once = {"abort_recording", "pause_hotkey", "get_hotkey_conflict",
                                         "check_accessibility_permission", "request_accessibility_permission"};
  std::vector<std::string> expected;
  for (const auto& spec : commands::kCommandTable) {
    SCOPED_TRACE(spec.name);
    expected.emplace_back(spec.name);
    EXPECT_EQ(f.dispatcher.mode_of(spec.name),
              at_once.contains(std::string(spec.name)) ? RunMode::at_once : RunMode::task);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(f.dispatcher.names(), expected);
  EXPECT_EQ(expected.size(), 33u);
  EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), 33u);
  EXPECT_EQ(std::count_if(commands::kCommandTable.begin(), commands::kCommandTable.end(),
                          [](const auto& s) { return s.mode == RunMode::task; }),
            28);
  // Only the table's names can be added.
  EXPECT_FALSE(commands::add_table_command(f.dispatcher, "get_everything",
                                           commands::CommandBody([](const commands::Invocation&) { return Json(1); })));
  EXPECT_FALSE(f.dispatcher.has("get_everything"));
}

TEST(CommandTable, NamesMatchByteForByte) {
  CommandFixture f;
  for (const char* name : {"Get_config", "get_config ", " get_config", "get_conf", "get_configs", "GET_CONFIG", ""}) {
    SCOPED_TRACE(name);
    auto call = std::make_shared<PageCall>();
    auto inv = call->make(name, Json::object());
    auto responder = inv.responder;  // the bridge keeps it to answer "not found"
    EXPECT_FALSE(f.dispatcher.dispatch(std::move(inv)));
    EXPECT_FALSE(responder->answered());
  }
  auto got = f.call("get_config");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.value["hotkey"], "Ctrl+Space");
}

TEST(CommandTable, AtOnceCommandsAnswerBeforeDispatchReturns) {
  CommandFixture f;
  f.hotkey_conflict.set("Ctrl+Alt+X");
  struct Case {
    const char* name;
    Json answer;
  };
  for (const Case& c :
       {Case{"abort_recording", nullptr}, Case{"pause_hotkey", nullptr}, Case{"get_hotkey_conflict", "Ctrl+Alt+X"},
        Case{"check_accessibility_permission", true}, Case{"request_accessibility_permission", true}}) {
    SCOPED_TRACE(c.name);
    auto call = f.send(c.name, {{"ignored", 1}});
    ASSERT_EQ(call->answers(), 1);
    EXPECT_TRUE(call->ok());
    EXPECT_EQ(call->value(), c.answer);
  }
}

TEST(CommandTable, ArgumentsAreReadBeforeTheBodyRuns) {
  CommandFixture f;
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"get_history", R"({"limit": -1, "offset": 0})", "invalid args `limit` for command `get_history`: "},
      {"get_history", R"({"limit": 5})",
       "invalid args `offset` for command `get_history`: command get_history missing required key offset"},
      {"remove_dictionary_entry", R"({"id": "5"})", "invalid args `id` for command `remove_dictionary_entry`: "},
      {"add_dictionary_entry", R"({"word": "Quor"})",
       "invalid args `pronunciation` for command `add_dictionary_entry`: command add_dictionary_entry missing required "
       "key pronunciation"},
      {"add_snippet", R"({"trigger": "sig", "body": null})",
       "invalid args `body` for command `add_snippet`: invalid type: null"},
      {"set_auto_start", R"({"enabled": "yes"})", "invalid args `enabled` for command `set_auto_start`: "},
      {"update_config", R"({"config": {"hotkey": 5}})", "invalid args `config` for command `update_config`: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = f.call(c.name, Json::parse(c.args));
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.value.get<std::string>().starts_with(c.error)) << got;
  }
  EXPECT_THAT(f.log.calls(), IsEmpty());
  EXPECT_THAT(f.dictionary->list().value(), IsEmpty());
  EXPECT_THAT(f.snippets->list().value(), IsEmpty());
  // Null is taken where the table allows it.
  EXPECT_TRUE(f.call("add_dictionary_entry", Json::parse(R"({"word": "Quor", "pronunciation": null})")).ok);
}

TEST(CommandTable, StopRecordingStaysPendingWithoutHoldingAPoolThread) {
  CommandFixture f(/*pool_threads=*/1);
  f.recording.hold(true);
  auto stop = f.send("stop_recording");
  // The one pool thread is free for the page's other commands meanwhile.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.call("get_config").ok);
    EXPECT_TRUE(f.call("get_history", {{"limit", 200}, {"offset", 0}}).ok);
  }
  ASSERT_EQ(f.recording.pending(), 1u);
  EXPECT_EQ(stop->answers(), 0);
  f.recording.release();
  ASSERT_TRUE(stop->wait());
  EXPECT_TRUE(stop->ok());
  EXPECT_EQ(stop->value(), nullptr);
  EXPECT_EQ(stop->answers(), 1);
}

TEST(CommandTable, EveryCallIsAnsweredOnceAlsoAtShutdown) {
  std::vector<std::shared_ptr<PageCall>> calls;
  {
    CommandFixture f(/*pool_threads=*/1);
    f.recording.hold(true);
    calls.push_back(f.send("stop_recording"));
    calls.push_back(f.send("start_recording"));
    for (int i = 0; i < 20; ++i) calls.push_back(f.send("get_stats"));
    f.dispatcher.shutdown();
    // After shutdown: refused at once, also the commands that run at once.
    auto late = f.send("get_config");
    ASSERT_TRUE(late->wait());
    EXPECT_EQ(late->value(), "the program is shutting down");
    auto late_at_once = f.send("pause_hotkey");
    EXPECT_EQ(late_at_once->answers(), 1);
    EXPECT_FALSE(late_at_once->ok());
    calls.push_back(late);
    calls.push_back(late_at_once);
    // The pipeline answers its pending calls when it ends (fixture teardown).
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i]->answers(), 1);
  }
}

}  // namespace
}  // namespace quor::test
