/*
 * Drives route_invocation as a page would: a test gives a command name, JSON arguments and a
 * window label, and reads back the flag and value that reach the responder. The fixture ties fakes
 * for the shell, events, opener and settings to one AppState, so a test can check the answer and
 * also what the fakes recorded or did not record. Its dispatcher runs work inline, which lets side
 * effects be read as soon as call returns. Each test gets a new fixture, so windows, links and
 * stored values do not carry over.
 */
#include "app/shell_commands.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "support/recording_event_sink.h"

namespace quor::app {
namespace {

// Keeps the URLs it is given, so a test can tell that a refused call opened nothing. open_path
// succeeds without leaving a trace.
class FakeOpener final : public Opener {
 public:
  Status open_url(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
  Status open_path(std::string_view) override { return {}; }
  std::vector<std::string> opened;
};

class ShellCommandsTest : public ::testing::Test {
 protected:
  ShellCommandsTest()
      : dispatcher([](std::function<void()> f) {
          // Running the work here instead of queueing it means it has finished before call reads
          // its answer.
          f();
          return true;
        }) {
    // The app holds addresses of fixture members, which are declared before it and so outlive it.
    // The settings store is shared instead, so tests can look into the same object the app writes
    // to.
    app.shell = &shell;
    app.events = &events;
    app.opener = &opener;
    app.settings_file = settings;
    // The one command registered with the dispatcher; its fixed result shows that a name got
    // through to it.
    dispatcher.add("get_config", commands::RunMode::at_once,
                   [](const commands::Invocation&) -> Result<commands::Json> { return "config"; });
  }

  struct Answer {
    bool ok;
    commands::Json value;
  };
  // Routes one call from `window` and returns its answer.
  Answer call(std::string name, commands::Json args = commands::Json::object(), std::string window = "main") {
    // This value stands if the responder is never called, so a missing answer reads as a failure
    // with its own text.
    Answer answer{false, "no answer"};
    // The lambda writes to a local by reference, which is valid only because the answer arrives
    // before call returns. A runner that queued its work would break this.
    auto responder = std::make_shared<commands::Responder>([&](bool ok, commands::Json v) { answer = {ok, v}; });
    route_invocation(app, dispatcher, {std::move(name), std::move(args), std::move(window), std::move(responder)});
    return answer;
  }

  test::FakeShell shell;
  test::RecordingEventSink events;
  FakeOpener opener;
  std::shared_ptr<test::MemoryKeyValueStore> settings = std::make_shared<test::MemoryKeyValueStore>();
  AppState app;
  commands::Dispatcher dispatcher;
};

TEST_F(ShellCommandsTest, UnknownNamesAreRejectedAsNotFound) {
  for (std::string name : {"Get_config", "get_config ", "plugin:window|fly", "plugin:sql|execute", ""}) {
    auto a = call(name);
    EXPECT_FALSE(a.ok) << name;
    // The name is echoed exactly as sent: the empty one gives two spaces in a row, and the
    // trailing space of "get_config " is kept.
    EXPECT_EQ(a.value, "command " + name + " not found");
  }
  // The exact name works, so the refusals above come from the names and not from an empty
  // dispatcher.
  EXPECT_EQ(call("get_config").value, "config");
}

TEST_F(ShellCommandsTest, WindowOperationsActOnTheCallingWindowOrALabel) {
  // Without a label the command acts on the window that sent it, so `main` stays hidden.
  EXPECT_TRUE(call("plugin:window|show", {}, "capsule").ok);
  EXPECT_TRUE(shell.windows["capsule"]->visible);
  EXPECT_FALSE(shell.main()->visible);

  EXPECT_TRUE(call("plugin:window|show", {{"label", "main"}}, "capsule").ok);
  EXPECT_TRUE(call("plugin:window|set_focus", {{"label", "main"}}, "capsule").ok);
  // Only the two labelled calls are here; the first show went to the capsule and must leave no
  // entry.
  EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"show", "focus"}));

  // A fractional size is accepted and ends up in whole units: 240.5 becomes 240.
  EXPECT_TRUE(call("plugin:window|set_size", {{"width", 80}, {"height", 240.5}}, "capsule").ok);
  EXPECT_EQ(shell.windows["capsule"]->size, (Size{80, 240}));
  shell.main()->position = {-8, 12};
  EXPECT_EQ(call("plugin:window|outer_position").value, (commands::Json{{"x", -8}, {"y", 12}}));
  EXPECT_EQ(call("plugin:window|current_monitor").value["scaleFactor"], 2.0);

  auto missing = call("plugin:window|show", {{"label", "settings"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "window not found: settings");
}

TEST_F(ShellCommandsTest, ProgramDrawnSlotsArePlacedInTheCallingWindowAndHiddenWithNull) {
  struct Command {
    const char* name;
    const char* key;
    const char* call;
    // A pointer to member lets one loop read a different field of the fake window for each
    // command.
    std::optional<PageSlot> test::FakeWindow::*placed;
  };
  const Command commands_[] = {
      {"plugin:window|set_level_meter", "meter", "set_level_meter", &test::FakeWindow::level_meter},
      {"plugin:window|set_idle_mark", "mark", "set_idle_mark", &test::FakeWindow::idle_mark},
  };
  commands::Json slot{{"x", 40.5}, {"y", 10}, {"width", 32}, {"height", 16}, {"opacity", 0.8}, {"still", false}};
  // Works on a copy, so the valid slot stays unchanged for the next case.
  auto with = [&](const char* key, commands::Json v) {
    auto m = slot;
    m[key] = std::move(v);
    return m;
  };
  auto without = [&](const char* key) {
    auto m = slot;
    m.erase(key);
    return m;
  };
  struct Case {
    const char* what;
    commands::Json slot;
  };
  // Apart from the first, each entry differs from the accepted slot in one member, so a refusal
  // can only come from that member.
  const Case bad[] = {
      {"not an object", "slot"},
      {"no width", without("width")},
      {"empty", with("height", 0)},
      {"negative width", with("width", -4)},
      {"huge", with("width", 1e6)},
      {"far away", with("x", -1e9)},
      {"opacity above 1", with("opacity", 1.5)},
      {"text for a number", with("y", "10")},
      {"still as a number", with("still", 1)},
  };
  for (const auto& command : commands_) {
    SCOPED_TRACE(command.name);
    test::FakeWindow& capsule = *shell.windows["capsule"];
    // Cleared for each command, because both use the same window and the list is compared whole at
    // the end of the loop.
    capsule.calls.clear();
    ASSERT_TRUE(call(command.name, {{command.key, slot}}, "capsule").ok);
    EXPECT_EQ(capsule.*command.placed, (PageSlot{40.5, 10, 32, 16, 0.8, false}));
    EXPECT_TRUE(call(command.name, {{command.key, nullptr}}, "capsule").ok);
    EXPECT_EQ(capsule.*command.placed, std::nullopt);
    for (const auto& c : bad) {
      SCOPED_TRACE(c.what);
      auto a = call(command.name, {{command.key, c.slot}}, "capsule");
      EXPECT_FALSE(a.ok);
      // The error names the argument, such as `meter`, even when the fault is in a member such as
      // width.
      EXPECT_NE(a.value.get<std::string>().find(std::string("`") + command.key + "`"), std::string::npos) << a.value;
    }
    // One entry for the placement and one for the null; the nine bad slots must add none.
    EXPECT_EQ(capsule.calls, (std::vector<std::string>{command.call, command.call}));
  }
}

TEST_F(ShellCommandsTest, TheVisibleShapeAndThePopupGrabReachTheCallingWindow) {
  test::FakeWindow& capsule = *shell.windows["capsule"];
  capsule.calls.clear();
  commands::Json box{{"x", 12}, {"y", 12}, {"width", 36}, {"height", 36}, {"radius", 18}};
  ASSERT_TRUE(call("plugin:window|set_visible_shape", {{"shape", box}}, "capsule").ok);
  EXPECT_EQ(capsule.shape, (RoundedBox{12, 12, 36, 36, 18}));
  ASSERT_TRUE(call("plugin:window|set_visible_shape", {{"shape", nullptr}}, "capsule").ok);
  EXPECT_EQ(capsule.shape, std::nullopt);
  ASSERT_TRUE(call("plugin:window|set_popup_grab", {{"grab", true}}, "capsule").ok);
  ASSERT_TRUE(call("plugin:window|set_popup_grab", {{"grab", false}}, "capsule").ok);
  struct Case {
    const char* what;
    const char* name;
    commands::Json args;
    const char* key;
  };
  // Given nullptr it stores a null under the key, so the "no radius" case sends a null radius, not
  // a box without that member.
  auto with = [&](const char* key, commands::Json v) {
    auto m = box;
    m[key] = std::move(v);
    return m;
  };
  const Case bad[] = {
      {"no shape", "plugin:window|set_visible_shape", commands::Json::object(), "shape"},
      {"a shape that is no object", "plugin:window|set_visible_shape", {{"shape", "pill"}}, "shape"},
      {"no radius", "plugin:window|set_visible_shape", {{"shape", with("radius", nullptr)}}, "shape"},
      {"a negative width", "plugin:window|set_visible_shape", {{"shape", with("width", -1)}}, "shape"},
      {"far away", "plugin:window|set_visible_shape", {{"shape", with("x", 1e9)}}, "shape"},
      {"no grab", "plugin:window|set_popup_grab", commands::Json::object(), "grab"},
      {"a grab that is no boolean", "plugin:window|set_popup_grab", {{"grab", 1}}, "grab"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    auto a = call(c.name, c.args, "capsule");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.value.get<std::string>().find(std::string("`") + c.key + "`"), std::string::npos) << a.value;
  }
  // The four accepted calls in order. None of the seven refused ones may reach the window.
  EXPECT_EQ(capsule.calls, (std::vector<std::string>{"set_visible_shape", "set_visible_shape", "set_popup_grab on",
                                                     "set_popup_grab off"}));
}

TEST_F(ShellCommandsTest, ArgumentsAreCheckedBeforeAnythingHappens) {
  struct Case {
    const char* name;
    commands::Json args;
    const char* key;
  };
  // Missing arguments and wrong types are treated alike: the string "80" is not read as a number,
  // and an exit code of 0.5 is refused, not cut to 0.
  const Case cases[] = {
      {"plugin:window|set_size", {{"width", 80}}, "height"},
      {"plugin:window|set_size", {{"width", "80"}, {"height", 80}}, "width"},
      {"plugin:window|set_position", {{"x", nullptr}, {"y", 1}}, "x"},
      {"plugin:window|set_level_meter", commands::Json::object(), "meter"},
      {"plugin:window|set_idle_mark", commands::Json::object(), "mark"},
      {"plugin:opener|open_url", commands::Json::object(), "url"},
      {"plugin:process|exit", {{"code", 0.5}}, "code"},
      {"plugin:event|emit_to", {{"target", "main"}}, "event"},
  };
  for (const auto& c : cases) {
    auto a = call(c.name, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_NE(a.value.get<std::string>().find(std::string("`") + c.key + "`"), std::string::npos)
        << c.name << ": " << a.value;
  }
  // Wrong arguments to exit and open_url must leave no trace in the fakes, besides giving an
  // error.
  EXPECT_FALSE(shell.exit_code);
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(ShellCommandsTest, TheStoreIsLimitedToTheOnboardingKeyAndReadingTheSettingsRecord) {
  EXPECT_EQ(call("plugin:store|get", {{"key", "onboarding_completed"}}).value, nullptr);
  EXPECT_TRUE(call("plugin:store|set", {{"key", "onboarding_completed"}, {"value", true}}).ok);
  EXPECT_EQ(settings->values["onboarding_completed"], true);
  EXPECT_EQ(call("plugin:store|get", {{"key", "onboarding_completed"}}).value, true);

  // The settings record can be read through this command, null while absent, but the loop below
  // shows that it cannot be written.
  EXPECT_EQ(call("plugin:store|get", {{"key", "zod_config"}}).value, nullptr);
  settings->values["zod_config"] = {{"hotkey", "Ctrl+Space"}};
  EXPECT_EQ(call("plugin:store|get", {{"key", "zod_config"}}).value, (commands::Json{{"hotkey", "Ctrl+Space"}}));
  // Other keys are refused outright, which a page can tell apart from the null of an allowed key
  // that has no value yet.
  for (const char* key : {"window_state", ""}) EXPECT_FALSE(call("plugin:store|get", {{"key", key}}).ok) << key;
  for (const char* key : {"zod_config", "window_state", ""}) {
    EXPECT_FALSE(call("plugin:store|set", {{"key", key}, {"value", 1}}).ok) << key;
  }
  EXPECT_EQ(settings->values["zod_config"], (commands::Json{{"hotkey", "Ctrl+Space"}}));
  // Checks for the key itself, since a refused set must not even create an entry.
  EXPECT_FALSE(settings->values.contains("window_state"));

  // Comes last because later writes to this store would fail too. The store's own error text must
  // reach the page unchanged.
  settings->fail_writes = true;
  auto failed = call("plugin:store|set", {{"key", "onboarding_completed"}, {"value", true}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "read-only file system");
}

TEST_F(ShellCommandsTest, EventsVersionLinksAndExit) {
  EXPECT_TRUE(
      call("plugin:event|emit_to", {{"target", "main"}, {"event", "navigate"}, {"payload", "#/history"}}, "capsule")
          .ok);
  ASSERT_EQ(events.events().size(), 1u);
  // The event goes to the target, not to the capsule that sent it.
  EXPECT_EQ(events.events()[0].window, "main");
  EXPECT_EQ(events.events()[0].payload, "#/history");

  EXPECT_EQ(call("plugin:app|version").value, "0.7.11");
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://example.com"}}).ok);
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com"});

  EXPECT_TRUE(call("plugin:process|exit", {{"code", 0}}).ok);
  // Zero is a real exit code here, distinct from the empty value that means exit was not asked
  // for.
  EXPECT_EQ(shell.exit_code, 0);
}

}  // namespace
}  // namespace quor::app
