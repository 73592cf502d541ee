/*
 * Runs the whole start-up sequence with each outside action replaced by a small function that
 * notes its name, then checks the order of the notes and the state left in AppState and the fake
 * shell. The fixture supplies steps that succeed; a test swaps one out, or changes the config or
 * the set of taken hotkeys, before it calls setup_zod. That call does all the work at once and
 * returns either success or the error text. Several tests build a fresh AppState and shell for
 * each case, because a finished set-up leaves windows shown and handlers installed.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "support/fake_ui_thread.h"
#include "support/log_capture.h"
#include "support/recording_event_sink.h"

namespace quor::app {
namespace {

using test::FakeAutoStart;

// The steps hold a pointer to the fixture and read config and taken when they run, so a test may
// change both up to the call of setup_zod.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() {
    app.shell = &shell;
    app.ui = &ui;
    app.events = &events;
    app.auto_start = &auto_start;
    app.settings_file = settings;
    // A local that the steps capture by copy; a reference to it would dangle once the constructor
    // returns.
    auto step = [this](std::string name) { order.push_back(std::move(name)); };
    steps.start_audio_warmup = [=] { step("audio_warmup"); };
    steps.resolve_data_dir = [=]() -> Result<std::filesystem::path> {
      step("resolve_data_dir");
      return std::filesystem::path("/data");
    };
    steps.create_data_dir = [=](const std::filesystem::path&) -> Status {
      step("create_data_dir");
      return {};
    };
    steps.create_config_manager = [=](AppState&, const std::filesystem::path&) -> Status {
      step("config_manager");
      return {};
    };
    // No value means no fault, so set-up goes on to open the stores.
    steps.check_database = [=](const std::filesystem::path&) -> std::optional<StoreFault> {
      step("check_database");
      return std::nullopt;
    };
    steps.open_history_store = [=](AppState&, const std::filesystem::path& db) -> Status {
      // Notes the path as well, so the order check also proves that the database file name was
      // joined to the resolved directory.
      step("history:" + db.string());
      return {};
    };
    steps.open_dictionary_store = [=](AppState&, const std::filesystem::path&) -> Status {
      step("dictionary");
      return {};
    };
    steps.open_snippet_store = [=](AppState&, const std::filesystem::path&) -> Status {
      step("snippets");
      return {};
    };
    steps.create_pipeline = [=](AppState&) { step("pipeline"); };
    steps.load_config = [=, this](AppState&) -> Result<ZodConfig> {
      step("load_config");
      return config;
    };
    steps.add_global_shortcut = [=](AppState&) -> Status {
      step("global_shortcut");
      return {};
    };
    steps.register_hotkey = [=, this](AppState& a, const std::string& hotkey) -> Status {
      // Noted before the taken check, so failed attempts show up in order too. The suffix records
      // whether the conflict was already set at the moment of this attempt.
      step("register:" + hotkey + (a.hotkey_conflict.get() ? " (conflict)" : ""));
      if (taken.contains(hotkey)) return fail("key is grabbed by another client");
      return {};
    };
    steps.prewarm_connections = [=](AppState&) { step("prewarm"); };
  }

  test::FakeShell shell;
  test::FakeUiThread ui;
  test::RecordingEventSink events;
  FakeAutoStart auto_start;
  std::shared_ptr<test::MemoryKeyValueStore> settings = std::make_shared<test::MemoryKeyValueStore>();
  AppState app;
  SetupSteps steps;
  ZodConfig config;
  std::set<std::string> taken;
  std::vector<std::string> order;
};

TEST_F(SetupTest, RunsTheStepsInOrderAndShowsMain) {
  // Must exist before setup_zod runs, since lines logged earlier are not captured.
  test::LogCapture log;
  config.ui_language = "en";
  config.hotkey_mode = "toggle";
  config.close_to_tray = false;
  ASSERT_TRUE(setup_zod(app, steps));
  // The database check comes before any store opens, and the config is loaded before the hotkey it
  // names is registered.
  EXPECT_EQ(order,
            (std::vector<std::string>{"audio_warmup", "resolve_data_dir", "create_data_dir", "config_manager",
                                      "check_database", "history:/data/quor_varnu.db", "dictionary", "snippets",
                                      "pipeline", "load_config", "global_shortcut", "register:Ctrl+Space", "prewarm"}));
  EXPECT_EQ(app.hotkey_mode.get(), "toggle");
  EXPECT_FALSE(app.close_to_tray.get());
  EXPECT_EQ(app.ui_language.get(), "en");
  EXPECT_FALSE(app.hotkey_conflict.get());

  ASSERT_TRUE(shell.tray);
  EXPECT_EQ(shell.tray->tooltip, "Quor Dive");
  EXPECT_EQ(shell.tray->menu[0].label, "Hide Window");
  // The whole list: with no stored geometry there is no move or resize ahead of the show.
  EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"show", "focus"}));
  EXPECT_TRUE(shell.main()->close_handler);
  EXPECT_TRUE(log.contains("Quor-Varnu started"));
}

TEST_F(SetupTest, StartMinimizedLeavesMainHidden) {
  config.start_minimized = true;
  ASSERT_TRUE(setup_zod(app, steps));
  EXPECT_FALSE(shell.main()->visible);
  // No show followed by a hide, which could flash on screen. The tray must still be there, being
  // the way back to a hidden window.
  EXPECT_TRUE(shell.main()->calls.empty());
  ASSERT_TRUE(shell.tray);
  EXPECT_EQ(shell.tray->menu[0].id, "show_hide");
  EXPECT_EQ(shell.tray->menu[0].label, "Показать окно");  // default language, hidden window
}

TEST_F(SetupTest, RestoresStoredGeometryBeforeShowing) {
  settings->values["window_state"] = json::Value::parse(R"({"x":30,"y":40,"width":1100,"height":800})");
  ASSERT_TRUE(setup_zod(app, steps));
  // Geometry is applied while the window is still hidden, so it does not appear in one place and
  // then jump to another.
  EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"move", "resize", "show", "focus"}));
  EXPECT_EQ(shell.main()->size, (Size{1100, 800}));
}

// Store failures gain a prefix naming the store and the database path; the other failures come
// through with their text unchanged.
TEST_F(SetupTest, FailingStepsEndSetUpWithTheirText) {
  struct Case {
    const char* what;
    std::function<void(SetupSteps&, test::FakeShell&)> breakit;
    std::string error;
  };
  const Case cases[] = {
      {"data dir",
       [](SetupSteps& s, test::FakeShell&) {
         s.resolve_data_dir = [] { return Result<std::filesystem::path>(fail("no home")); };
       },
       "no home"},
      {"create dir",
       [](SetupSteps& s, test::FakeShell&) {
         s.create_data_dir = [](const std::filesystem::path&) { return Status(fail("Permission denied")); };
       },
       "Permission denied"},
      {"history",
       [](SetupSteps& s, test::FakeShell&) {
         s.open_history_store = [](AppState&, const std::filesystem::path&) {
           return Status(fail("unable to open database file"));
         };
       },
       "Failed to init history store: /data/quor_varnu.db: unable to open database file"},
      {"dictionary",
       [](SetupSteps& s, test::FakeShell&) {
         s.open_dictionary_store = [](AppState&, const std::filesystem::path&) {
           return Status(fail("disk I/O error"));
         };
       },
       "Failed to init dictionary store: /data/quor_varnu.db: disk I/O error"},
      {"snippets",
       [](SetupSteps& s, test::FakeShell&) {
         s.open_snippet_store = [](AppState&, const std::filesystem::path&) {
           return Status(fail("database is locked"));
         };
       },
       "Failed to init snippet store: /data/quor_varnu.db: database is locked"},
      {"database check, a fault of the snippets' table",
       [](SetupSteps& s, test::FakeShell&) {
         s.check_database = [](const std::filesystem::path&) {
           // The number picks the store named in the message: 0 history, 1 dictionary, 2 snippets.
           // A fault of the whole file is reported with 0, so it reads as a history failure.
           return std::optional<StoreFault>(StoreFault{2, Error("there is already an index named snippets")});
         };
       },
       "Failed to init snippet store: /data/quor_varnu.db: there is already an index named snippets"},
      {"database check, a fault of the whole file",
       [](SetupSteps& s, test::FakeShell&) {
         s.check_database = [](const std::filesystem::path&) {
           return std::optional<StoreFault>(StoreFault{0, Error("not a regular file")});
         };
       },
       "Failed to init history store: /data/quor_varnu.db: not a regular file"},
      {"shortcut",
       [](SetupSteps& s, test::FakeShell&) {
         s.add_global_shortcut = [](AppState&) { return Status(fail("no X display")); };
       },
       "no X display"},
      {"tray", [](SetupSteps&, test::FakeShell& sh) { sh.fail_tray = true; }, "no tray today"},
  };
  for (const auto& c : cases) {
    test::FakeShell shell2;
    AppState fresh;
    fresh.shell = &shell2;
    fresh.ui = &ui;
    // A copy, so a broken step does not carry over to the next case. The copied steps still append
    // to the fixture's order, which is why order is not checked here.
    SetupSteps s = steps;
    c.breakit(s, shell2);
    test::LogCapture log;
    auto result = setup_zod(fresh, s);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().what(), c.error) << c.what;
    // Whichever step fails, the main window must not have been moved, resized or shown.
    EXPECT_TRUE(shell2.main()->calls.empty()) << c.what;
    EXPECT_FALSE(log.contains("Quor-Varnu started")) << c.what;
  }
}

TEST_F(SetupTest, NoStoreOpensOnAFileTheCheckRefused) {
  steps.check_database = [](const std::filesystem::path&) {
    return std::optional<StoreFault>(StoreFault{1, Error("there is already an index named dictionary")});
  };
  auto result = setup_zod(app, steps);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().what(),
            "Failed to init dictionary store: /data/quor_varnu.db: there is already an index named dictionary");
  // The list stops at config_manager because the replacement check does not note itself. An entry
  // for history, dictionary or snippets would mean that a store was opened after the refusal.
  EXPECT_EQ(order, (std::vector<std::string>{"audio_warmup", "resolve_data_dir", "create_data_dir", "config_manager"}));
}

// A failed load does not end set-up, unlike a failed store; the app starts with default settings.
TEST_F(SetupTest, UnreadableSettingsGiveTheDefaults) {
  steps.load_config = [](AppState&) -> Result<ZodConfig> { return fail("settings.json: expected value"); };
  ASSERT_TRUE(setup_zod(app, steps));
  EXPECT_EQ(app.hotkey_mode.get(), "hold");
  EXPECT_EQ(app.ui_language.get(), "ru");
  EXPECT_TRUE(app.close_to_tray.get());
  EXPECT_EQ(auto_start.calls, std::vector<std::string>{"enable"});  // default auto_start is true
}

TEST_F(SetupTest, AutoStartIsReconciledWithTheSetting) {
  struct Case {
    bool wanted;
    bool enabled;
    bool query_fails;
    std::vector<std::string> calls;
  };
  // The last two rows make the query fail, which counts as "not enabled": a wanted entry is
  // enabled again, and an unwanted one gets no disable call even though the fake really is
  // enabled.
  const Case cases[] = {
      {true, false, false, {"enable"}}, {true, true, false, {}},         {false, true, false, {"disable"}},
      {false, false, false, {}},        {true, false, true, {"enable"}}, {false, true, true, {}},
  };
  for (const auto& c : cases) {
    FakeAutoStart fake;
    fake.enabled = c.enabled;
    fake.query_fails = c.query_fails;
    test::FakeShell shell2;
    AppState fresh;
    fresh.shell = &shell2;
    fresh.auto_start = &fake;
    // The load_config step returns the fixture's config, so this reaches set-up without replacing
    // the step.
    config.auto_start = c.wanted;
    ASSERT_TRUE(setup_zod(fresh, steps));
    EXPECT_EQ(fake.calls, c.calls) << c.wanted << c.enabled << c.query_fails;
  }
}

TEST_F(SetupTest, MainShowsThePagesBackgroundOfTheThemeBeforeThePageDraws) {
  struct Case {
    const char* theme;
    bool desktop_dark;
    std::uint32_t background;
  };
  // "dark" and "light" are each paired with the opposite desktop, to prove that the desktop is
  // ignored for them. "system" follows the desktop, and so does the unknown name "anything" in the
  // dark case tried here.
  const Case cases[] = {
      {"dark", false, 0x1a1a1a},   {"light", true, 0xf5f5f5},    {"system", true, 0x1a1a1a},
      {"system", false, 0xf5f5f5}, {"anything", true, 0x1a1a1a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.theme) + (c.desktop_dark ? ", dark desktop" : ", light desktop"));
    test::FakeShell shell2;
    shell2.prefers_dark = c.desktop_dark;
    AppState fresh;
    // Set-up must succeed with just the shell attached; ui, events, auto_start and settings_file
    // are left as AppState creates them.
    fresh.shell = &shell2;
    config.theme = c.theme;
    ASSERT_TRUE(setup_zod(fresh, steps));
    EXPECT_EQ(shell2.main()->background, c.background);
    EXPECT_TRUE(shell2.main()->visible);
  }
}

TEST_F(SetupTest, TakenHotkeyFallsBackToTheDefault) {
  test::LogCapture log;
  config.hotkey = "Alt+R";
  taken = {"Alt+R"};
  ASSERT_TRUE(setup_zod(app, steps));
  // The conflict keeps naming the refused hotkey even though the fallback was then registered.
  EXPECT_EQ(app.hotkey_conflict.get(), std::optional<std::string>("Alt+R"));
  EXPECT_TRUE(log.contains("Failed to enable hotkey 'Alt+R' (may be occupied): key is grabbed by another client"));
  // The suffix proves that the conflict was set before the second attempt and not after it.
  EXPECT_NE(std::find(order.begin(), order.end(), "register:Ctrl+Space (conflict)"), order.end());
}

TEST_F(SetupTest, TakenDefaultHotkeyIsTriedOnce) {
  test::LogCapture log;
  // The config keeps its default hotkey, so the fallback would be the same key that was just
  // refused. One registration and one warning are expected, not two.
  taken = {"Ctrl+Space"};
  ASSERT_TRUE(setup_zod(app, steps));
  EXPECT_EQ(app.hotkey_conflict.get(), std::optional<std::string>("Ctrl+Space"));
  EXPECT_EQ(log.matching("Failed to enable hotkey").size(), 1u);
  EXPECT_EQ(std::count_if(order.begin(), order.end(), [](auto& s) { return s.starts_with("register:"); }), 1);
}

// An empty function means that the step is skipped. With these five empty, load_config is the last
// step noted, and with no registration tried no conflict can arise.
TEST_F(SetupTest, PipelineStepsAreOptional) {
  steps.start_audio_warmup = nullptr;
  steps.create_pipeline = nullptr;
  steps.add_global_shortcut = nullptr;
  steps.register_hotkey = nullptr;
  steps.prewarm_connections = nullptr;
  ASSERT_TRUE(setup_zod(app, steps));
  EXPECT_EQ(order.back(), "load_config");
  EXPECT_FALSE(app.hotkey_conflict.get());
}

}  // namespace
}  // namespace quor::app
