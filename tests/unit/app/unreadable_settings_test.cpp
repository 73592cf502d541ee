// A "settings.json" the user broke while editing it by hand goes through a
// whole run with the real settings file and manager: start-up takes the
// defaults without a word, and every writer of the file (the settings save,
// the geometry on close to tray, the page's onboarding key) fails with the
// file's name and the fault's position while the file keeps its bytes.

#include <gtest/gtest.h>

#include "app/handlers.h"
#include "app/settings_store.h"
#include "app/setup.h"
#include "app/shell_commands.h"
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
  const char* position;  // as the error text gives it
};

const BrokenFile kBrokenFiles[] = {
    {"trailing comma",
     "{\n  \"zod_config\": {\"close_to_tray\": false, \"hotkey_mode\": \"toggle\",},\n  "
     "\"onboarding_completed\": true\n}\n",
     "line 2, column 66"},
    {"cut-off end", "{\"zod_config\": {\"close_to_tray\": false, \"hotk", "line 1, column 46"},
    {"comment", "{\n  // no tray for me\n  \"zod_config\": {\"close_to_tray\": false}\n}\n", "line 2, column 3"},
    {"array at the top", "[{\"zod_config\": {\"close_to_tray\": false}}]", "line 1, column 1"},
    {"invalid UTF-8", "{\"zod_config\": {\"close_to_tray\": false, \"theme\": \"\xc3\x28\"}}", "line 1, column 52"},
};

// The storage steps of the real start-up on `dir`; the pipeline's are left out.
SetupSteps storage_steps(const std::filesystem::path& dir) {
  SetupSteps s;
  s.resolve_data_dir = [dir]() -> Result<std::filesystem::path> { return dir; };
  s.create_data_dir = [](const std::filesystem::path&) -> Status { return {}; };
  s.create_config_manager = [](AppState& a, const std::filesystem::path& data_dir) -> Status {
    a.settings_store = std::make_unique<SettingsFile>(data_dir);
    a.settings_file = std::make_shared<SettingsFileStore>(*a.settings_store);
    a.service_keys = std::make_unique<ServiceKeys>(*a.credentials);
    a.default_models = std::make_unique<DefaultModelsOnce>(std::nullopt);
    a.config = std::make_unique<ConfigManager>(*a.settings_store, *a.service_keys, *a.default_models);
    return {};
  };
  s.load_config = [](AppState& a) { return a.config->load(); };
  return s;
}

TEST(UnreadableSettingsTest, DefaultsAreUsedEveryWriteFailsAndTheFileKeepsItsBytes) {
  test::FakeUiThread ui;
  test::RecordingEventSink events;
  test::FakeCredentialStore credentials;
  for (const auto& c : kBrokenFiles) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto file = dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(file, c.text).has_value());
    test::FakeShell shell;
    AppState app;
    app.shell = &shell;
    app.ui = &ui;
    app.events = &events;
    app.credentials = &credentials;

    test::LogCapture log;
    ASSERT_TRUE(setup_zod(app, storage_steps(dir.path())).has_value());
    // The defaults, silently: close to tray stays on, the hold mode stands.
    EXPECT_TRUE(app.close_to_tray.get());
    EXPECT_EQ(app.hotkey_mode.get(), "hold");
    EXPECT_EQ(app.config->load().value(), ZodConfig::default_config());
    EXPECT_TRUE(log.matching("settings").empty());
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

}  // namespace
}  // namespace quor::app
