// The command table as the page meets it: every name, its run mode, exact
// matching, arguments refused before the body runs, and every call answered
// exactly once, also while a dictation is processed and at shutdown.

#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace quor::test {
namespace {

using commands::RunMode;
using ::testing::IsEmpty;

// Each expected name is looked up twice, in the dispatcher that the page's calls go through and in
// the static table, so a command registered with a mode other than its table row fails under its
// own name in the trace.
TEST(CommandTable, HoldsTheThirtyThreeCommandsWithTheirModes) {
  CommandFixture f;
  struct Case {
    const char* name;
    RunMode mode;
  };
  // A command added to the table needs a row here, and the count of 33 below has to move with it.
  // Five rows are at_once and the other 28 are task.
  const Case cases[] = {
      {"start_recording", RunMode::task},
      {"stop_recording", RunMode::task},
      {"abort_recording", RunMode::at_once},
      {"get_config", RunMode::task},
      {"update_config", RunMode::task},
      {"open_recordings_dir", RunMode::task},
      {"open_log_dir", RunMode::task},
      {"update_hotkey", RunMode::task},
      {"resume_hotkey", RunMode::task},
      {"set_auto_start", RunMode::task},
      {"pause_hotkey", RunMode::at_once},
      {"get_hotkey_conflict", RunMode::at_once},
      {"reopen_settings_file", RunMode::task},
      {"open_data_dir", RunMode::task},
      {"get_history", RunMode::task},
      {"clear_history", RunMode::task},
      {"get_dictionary", RunMode::task},
      {"add_dictionary_entry", RunMode::task},
      {"remove_dictionary_entry", RunMode::task},
      {"get_snippets", RunMode::task},
      {"add_snippet", RunMode::task},
      {"remove_snippet", RunMode::task},
      {"get_stats", RunMode::task},
      {"get_time_stats", RunMode::task},
      {"test_stt_connection", RunMode::task},
      {"test_llm_connection", RunMode::task},
      {"bench_stt_connection", RunMode::task},
      {"bench_llm_connection", RunMode::task},
      {"fetch_llm_models", RunMode::task},
      {"get_promo", RunMode::task},
      {"send_feedback", RunMode::task},
      {"check_accessibility_permission", RunMode::at_once},
      {"request_accessibility_permission", RunMode::at_once},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expected.emplace_back(c.name);
    EXPECT_EQ(f.dispatcher.mode_of(c.name), c.mode);
    const commands::CommandSpec* spec = commands::find_command_spec(c.name);
    // This has to be an ASSERT, because the next line dereferences spec and a null would crash the
    // whole test binary.
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->mode, c.mode);
  }
  ASSERT_EQ(expected.size(), 33u);
  // The comparison below is between vectors, so order counts: the rows above are grouped by
  // subject and must be sorted to match what names() returns. A name registered twice would make
  // the two lists differ in length.
  std::sort(expected.begin(), expected.end());
  // These and no others, each once.
  EXPECT_EQ(f.dispatcher.names(), expected);
  // The static table is counted separately, so a row that the fixture never registered is noticed
  // too.
  EXPECT_EQ(commands::kCommandTable.size(), expected.size());
  // Only the table's names can be added.
  EXPECT_FALSE(commands::add_table_command(f.dispatcher, "get_everything",
                                           commands::CommandBody([](const commands::Invocation&) { return Json(1); })));
  // The refused add must also leave no trace; a false return alone would not show that.
  EXPECT_FALSE(f.dispatcher.has("get_everything"));
}

// The spellings differ from a real name by case, by a blank at either end, by one letter too few
// or too many, or are empty. A dispatcher that trimmed, folded case or matched prefixes would
// accept one of them.
TEST(CommandTable, NamesMatchByteForByte) {
  CommandFixture f;
  for (const char* name : {"Get_config", "get_config ", " get_config", "get_conf", "get_configs", "GET_CONFIG", ""}) {
    SCOPED_TRACE(name);
    auto call = std::make_shared<PageCall>();
    auto inv = call->make(name, Json::object());
    // The copy is taken before inv is moved away. It keeps the responder alive, so that answered()
    // can be read after dispatch() and still shows that the dispatcher itself gave no answer.
    auto responder = inv.responder;  // the bridge keeps it to answer "not found"
    EXPECT_FALSE(f.dispatcher.dispatch(std::move(inv)));
    EXPECT_FALSE(responder->answered());
  }
  // The exact name is called last as a control: without it, a dispatcher that refused everything
  // would pass the loop.
  auto got = f.call("get_config");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.value["hotkey"], "Ctrl+Space");
}

// There is no wait between send() and the count of answers, so a command moved to the pool could
// be caught here with no answer yet.
TEST(CommandTable, AtOnceCommandsAnswerBeforeDispatchReturns) {
  CommandFixture f;
  // The conflict is set before the call, so get_hotkey_conflict has a text to return that differs
  // from the null of the other commands.
  f.hotkey_conflict.set("Ctrl+Alt+X");
  struct Case {
    const char* name;
    Json answer;
  };
  for (const Case& c :
       {Case{"abort_recording", nullptr}, Case{"pause_hotkey", nullptr}, Case{"get_hotkey_conflict", "Ctrl+Alt+X"},
        Case{"check_accessibility_permission", true}, Case{"request_accessibility_permission", true}}) {
    SCOPED_TRACE(c.name);
    // An argument that none of these commands takes is sent along, which shows that unknown keys
    // do not make a call fail.
    auto call = f.send(c.name, {{"ignored", 1}});
    ASSERT_EQ(call->answers(), 1);
    EXPECT_TRUE(call->ok());
    EXPECT_EQ(call->value(), c.answer);
  }
}

// The rows cover a negative number, a missing key, a wrong type, a null where text is required,
// and a wrong type nested inside an object.
TEST(CommandTable, ArgumentsAreReadBeforeTheBodyRuns) {
  CommandFixture f;
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  // Each error is compared as a prefix. Rows ending in a colon and a blank fix just the argument
  // and the command and leave the parser's own wording open, while the rows for missing keys and
  // null fix the text further.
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
  // The error text alone would not prove that the body stayed unrun, so the call log and both
  // stores are checked for side effects as well.
  EXPECT_THAT(f.log.calls(), IsEmpty());
  EXPECT_THAT(f.dictionary->list().value(), IsEmpty());
  EXPECT_THAT(f.snippets->list().value(), IsEmpty());
  // Null is taken where the table allows it.
  EXPECT_TRUE(f.call("add_dictionary_entry", Json::parse(R"({"word": "Quor", "pronunciation": null})")).ok);
}

// With a single pool thread, a stop_recording body that blocked until the text was ready would
// starve the calls in the loop, and they could not answer.
TEST(CommandTable, StopRecordingStaysPendingWithoutHoldingAPoolThread) {
  CommandFixture f(/*pool_threads=*/1);
  // Holding must be switched on before the command is sent, or the stop could complete at once and
  // leave nothing pending.
  f.recording.hold(true);
  auto stop = f.send("stop_recording");
  // The one pool thread is free for the page's other commands meanwhile.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.call("get_config").ok);
    EXPECT_TRUE(f.call("get_history", {{"limit", 200}, {"offset", 0}}).ok);
  }
  // The stop was sent first to the one thread, so the test counts on its body having run by the
  // time the later calls have answered. The count is therefore read without a wait.
  ASSERT_EQ(f.recording.pending(), 1u);
  EXPECT_EQ(stop->answers(), 0);
  f.recording.release();
  ASSERT_TRUE(stop->wait());
  EXPECT_TRUE(stop->ok());
  EXPECT_EQ(stop->value(), nullptr);
  // The count is read again after the wait, to catch a second answer, for example one given when
  // the responder is dropped.
  EXPECT_EQ(stop->answers(), 1);
}

TEST(CommandTable, EveryCallIsAnsweredOnceAlsoAtShutdown) {
  // The calls are declared outside the fixture's scope because some answers arrive while the
  // fixture is being destroyed, and the objects that record them must still exist then.
  std::vector<std::shared_ptr<PageCall>> calls;
  {
    CommandFixture f(/*pool_threads=*/1);
    f.recording.hold(true);
    calls.push_back(f.send("stop_recording"));
    calls.push_back(f.send("start_recording"));
    // Twenty quick commands on one thread make it likely that some are still queued when
    // shutdown() comes. Whether each one ran or was refused is left open; the loop at the end
    // checks just the number of answers.
    for (int i = 0; i < 20; ++i) calls.push_back(f.send("get_stats"));
    f.dispatcher.shutdown();
    // After shutdown: refused at once, also the commands that run at once.
    auto late = f.send("get_config");
    ASSERT_TRUE(late->wait());
    EXPECT_EQ(late->value(), "the program is shutting down");
    // This command needs no pool thread, so its refusal shows that shutdown is checked for both
    // run modes. Its answer is counted without a wait.
    auto late_at_once = f.send("pause_hotkey");
    EXPECT_EQ(late_at_once->answers(), 1);
    EXPECT_FALSE(late_at_once->ok());
    calls.push_back(late);
    calls.push_back(late_at_once);
    // The pipeline answers its pending calls when it ends (fixture teardown).
  }
  // This runs after the fixture is gone, when no further answer can come. It covers 24 calls: two
  // for recording, twenty for statistics and two sent after shutdown.
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i]->answers(), 1);
  }
}

}  // namespace
}  // namespace quor::test
