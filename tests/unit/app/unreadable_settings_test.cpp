// A "settings.json" the user broke while editing it by hand (an entry or a
// setting given twice among them), or whose settings record another version
// wrote with a member of another type, goes through a whole run with the real
// settings file and manager: start-up takes the defaults with one warning and
// leaves the login entry alone, and every writer of the file (the settings
// save, the geometry on close to tray, the page's onboarding key) fails with
// the file's name and where the fault is while the file keeps its bytes.
// A key given twice that the readers skip, or inside the stored geometry, is
// no such fault: that file is used.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/handlers.h"
#include "app/settings_store.h"
#include "app/setup.h"
#include "app/shell_commands.h"
#include "app/window_state.h"
#include "core/paths.h"
#include "fakes.h"
#include "support/fake_credential_store.h"
#include "support/fake_ui_thread.h"
#include "support/log_capture.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"

namespace quor::app {
namespace {

struct BrokenFile {
  const char* what;
  std::string text;
  const char* position;  // as the error text gives it: where, or which member
};

// A record of the settings page's kind with one member of another type.
std::string with_member(std::string_view member) {
  return fmt::format(
      "{{\"onboarding_completed\":true,\"zod_config\":{{\"ui_language\":\"en\",\"theme\":\"dark\","
      "\"hourly_rate\":50,\"auto_start\":false,\"close_to_tray\":false,{}}}}}",
      member);
}

std::string array_of(int elements) {
  std::string items;
  for (int i = 0; i < elements; ++i) items += i ? ",\"x\"" : "\"x\"";
  return "{\"zod_config\":[" + items + "]}";
}

const BrokenFile kBrokenFiles[] = {
    {"trailing comma",
     "{\n  \"zod_config\": {\"close_to_tray\": false, \"hotkey_mode\": \"toggle\",},\n  "
     "\"onboarding_completed\": true\n}\n",
     "line 2, column 66"},
    {"cut-off end", "{\"zod_config\": {\"close_to_tray\": false, \"hotk", "line 1, column 46"},
    {"comment", "{\n  // no tray for me\n  \"zod_config\": {\"close_to_tray\": false}\n}\n", "line 2, column 3"},
    {"array at the top", "[{\"zod_config\": {\"close_to_tray\": false}}]", "line 1, column 1"},
    {"invalid UTF-8", "{\"zod_config\": {\"close_to_tray\": false, \"theme\": \"\xc3\x28\"}}", "line 1, column 52"},
    {"hotkey a number", with_member("\"hotkey\":5,\"output_mode_migrated\":true"), "`hotkey`"},
    {"null text", with_member("\"stt_language\":null"), "`stt_language`"},
    {"fraction of seconds", with_member("\"max_recording_seconds\":30.5"), "`max_recording_seconds`"},
    {"negative seconds", with_member("\"max_recording_seconds\":-1"), "`max_recording_seconds`"},
    {"array too long", array_of(27), "invalid length 27"},
    {"record a number", "{\"zod_config\":7}", "expected struct ZodConfig"},
    {"record given twice",
     "{\"zod_config\":{\"close_to_tray\":false,\"hotkey_mode\":\"toggle\"},\"onboarding_completed\":true,"
     "\"zod_config\":{\"theme\":\"dark\"}}",
     "\"zod_config\" is given twice"},
    {"hotkey given twice", with_member("\"hotkey\":\"F9\",\"hotkey\":\"Ctrl+Alt+K\",\"output_mode_migrated\":true"),
     "duplicate field `hotkey`"},
};

// The storage steps of the real start-up on `dir`; the pipeline's are left out.
SetupSteps storage_steps(const std::filesystem::path& dir) {
  SetupSteps s;
  s.resolve_data_dir = [dir]() -> Result<std::filesystem::path> { return dir; };
  s.create_data_dir = [](const std::filesystem::path&) -> Status { return {}; };
  s.create_config_manager = [](AppState& a, const std::filesystem::path& data_dir) -> Status {
    a.settings_store = std::make_unique<SettingsFile>(data_dir, &zod_config_problem);
    a.settings_file = std::make_shared<SettingsFileStore>(*a.settings_store);
    a.service_keys = std::make_unique<ServiceKeys>(*a.credentials);
    a.default_models = std::make_unique<DefaultModelsOnce>(std::nullopt);
    a.config = std::make_unique<ConfigManager>(*a.settings_store, *a.service_keys, *a.default_models);
    return {};
  };
  s.load_config = [](AppState& a) { return a.config->load(); };
  return s;
}

// The objects set-up works on, with fakes for the desktop.
struct StartedApp {
  StartedApp() {
    app.shell = &shell;
    app.ui = &ui;
    app.events = &events;
    app.credentials = &credentials;
    app.auto_start = &auto_start;
  }
  test::FakeUiThread ui;
  test::RecordingEventSink events;
  test::FakeCredentialStore credentials;
  test::FakeShell shell;
  test::FakeAutoStart auto_start;
  AppState app;
};

TEST(UnreadableSettingsTest, DefaultsAreUsedEveryWriteFailsAndTheFileKeepsItsBytes) {
  for (const auto& c : kBrokenFiles) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto file = dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(file, c.text).has_value());
    StartedApp started;
    AppState& app = started.app;
    test::FakeShell& shell = started.shell;
    test::FakeAutoStart& auto_start = started.auto_start;

    test::LogCapture log;
    ASSERT_TRUE(setup_zod(app, storage_steps(dir.path())).has_value());
    // The defaults: close to tray stays on, the hold mode stands; one
    // warning says why, and the login entry the defaults would ask for is
    // not made.
    EXPECT_TRUE(app.close_to_tray.get());
    EXPECT_EQ(app.hotkey_mode.get(), "hold");
    EXPECT_EQ(app.config->load().value(), ZodConfig::default_config());
    const auto warnings = log.matching("running on the default settings");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.position), std::string::npos) << warnings[0];
    EXPECT_TRUE(auto_start.calls.empty());
    EXPECT_FALSE(auto_start.enabled);
    EXPECT_EQ(read_file(file).value(), c.text);

    // A save from the settings page tells which file and where.
    ZodConfig changed = ZodConfig::default_config();
    changed.theme = "dark";
    auto saved = app.config->save(changed);
    ASSERT_FALSE(saved.has_value());
    const std::string& why = saved.error().what();
    EXPECT_NE(why.find(file.string()), std::string::npos) << why;
    EXPECT_NE(why.find(c.position), std::string::npos) << why;
    EXPECT_EQ(read_file(file).value(), c.text);

    // Closing `main` to the tray hides it and writes nothing.
    shell.main()->visible = true;
    EXPECT_TRUE(on_main_close_requested(app));
    EXPECT_FALSE(shell.main()->visible);
    EXPECT_EQ(read_file(file).value(), c.text);

    // The page's own key fails alike.
    commands::Dispatcher dispatcher([](std::function<void()> f) {
      f();
      return true;
    });
    std::optional<std::string> page_error;
    auto responder = std::make_shared<commands::Responder>([&](bool ok, commands::Json v) {
      if (!ok) page_error = v.is_string() ? v.get<std::string>() : v.dump();
    });
    route_invocation(app, dispatcher,
                     {"plugin:store|set", {{"key", "onboarding_completed"}, {"value", true}}, "main", responder});
    ASSERT_TRUE(page_error);
    EXPECT_NE(page_error->find(c.position), std::string::npos) << *page_error;
    EXPECT_EQ(read_file(file).value(), c.text);
  }
}

// The settings record skips a member it does not read, given twice or not,
// and a geometry that gives one of its four values twice is not restored;
// the rest of the file is read and written as usual, and what the program
// writes reads back.
TEST(UnreadableSettingsTest, AKeyGivenTwiceThatNoSaveLosesLeavesTheFileInUse) {
  struct Case {
    const char* what;
    std::string window_state;
    std::string unknown_settings;
    bool restored;
  };
  const Case cases[] = {
      {"a position given twice", R"({"x":10,"y":20,"x":30,"width":900,"height":700})", "", false},
      {"a size given twice, alike", R"({"x":10,"y":20,"width":900,"height":700,"width":900})", "", false},
      {"an unknown geometry member given twice",
       R"({"x":10,"y":20,"width":900,"height":700,"maximized":true,"maximized":false})", "", true},
      {"an unknown setting given twice", R"({"x":10,"y":20,"width":900,"height":700})",
       R"("legacy_flag":1,"legacy_flag":{"a":1,"a":2},)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto file = dir / "settings.json";
    const std::string text = "{\"onboarding_completed\":true,\"window_state\":" + c.window_state + ",\"zod_config\":{" +
                             c.unknown_settings +
                             "\"ui_language\":\"en\",\"hotkey_mode\":\"toggle\",\"auto_start\":false,"
                             "\"output_mode_migrated\":true}}";
    ASSERT_TRUE(write_file_atomic(file, text).has_value());
    StartedApp started;
    AppState& app = started.app;
    test::FakeShell& shell = started.shell;

    test::LogCapture log;
    ASSERT_TRUE(setup_zod(app, storage_steps(dir.path())).has_value());
    EXPECT_FALSE(app.settings_store->failure().has_value());
    EXPECT_TRUE(log.matching("running on the default settings").empty());
    EXPECT_EQ(app.hotkey_mode.get(), "toggle");
    EXPECT_EQ(app.ui_language.get(), "en");
    const auto& calls = shell.main()->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "move"), c.restored ? 1 : 0);
    if (c.restored) {
      EXPECT_EQ(shell.main()->position, (Point{10, 20}));
    }
    EXPECT_EQ(read_file(file).value(), text);

    // The program's own writes reach the file, and another run reads it.
    ZodConfig changed = app.config->load().value();
    changed.theme = "dark";
    ASSERT_TRUE(app.config->save(changed).has_value());
    shell.main()->visible = true;
    shell.main()->position = {40, 50};
    shell.main()->size = {1000, 800};
    EXPECT_TRUE(on_main_close_requested(app));
    SettingsFile again(dir.path(), &zod_config_problem);
    ASSERT_TRUE(again.open().has_value()) << again.open().error().what();
    EXPECT_EQ(again.get("window_state").value(), (WindowState{40, 50, 1000, 800}.to_value()));
    EXPECT_EQ(ZodConfig::from_value(again.get("zod_config").value().value()).value(), changed);
  }
}

}  // namespace
}  // namespace quor::app
