// The settings and control commands through the dispatcher, with the real
// settings manager over a temporary settings file and the in-memory
// credential store.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/command_fixture.h"
#include "commands/settings_commands.h"
#include "core/paths.h"

namespace quor::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sends commands by name through a fixture and then compares several views of the outcome: the
// command's answer, the settings file, the cached values that other parts read, the emitted
// events, and a log of calls made to the tray, hotkeys, autostart entry and recording. The failure
// tests follow one pattern: put state in place, make one collaborator refuse, call the command,
// then check that every compared view still agrees with the state before the call. The log is
// cleared after setup, so its exact contents show what the command did and in which order.
constexpr const char* kService = "rir.ovudedoz";

// Starts a test from a saved configuration and a working hotkey that agree with each other. Tests
// that need default settings or a failed start-up build their own CommandFixture instead, because
// this state would get in their way.
class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ZodConfig c;
    c.hotkey = "Ctrl+Space";
    c.ui_language = "ru";
    c.is_supporter = true;
    c.stt_api_key = "sk-old";
    ASSERT_TRUE(f.config.save(c).has_value());
    ASSERT_TRUE(f.hotkeys.register_hotkey("Ctrl+Space").has_value());
    // Registering the hotkey has just logged an entry. Without the clear, the exact log
    // comparisons in the tests would fail.
    f.log.clear();
  }

  // Builds the record as an incomplete sender would. update_config then has to take the two erased
  // fields from the settings it already holds, rather than reset them to defaults.
  Json page_record(ZodConfig c) {
    Json j = c.to_value();
    j.erase("is_supporter");  // the page may not know every field
    j.erase("output_mode_migrated");
    return j;
  }

  CommandFixture f;
};

TEST_F(SettingsCommands, GetConfigAnswersTheSettingsWithTheServiceKeys) {
  auto got = f.call("get_config");
  ASSERT_TRUE(got.ok) << got;
  EXPECT_EQ(got.value["hotkey"], "Ctrl+Space");
  EXPECT_EQ(got.value["stt_api_key"], "sk-old");
  // The count pins the whole record. A field added to or removed from the settings changes it here
  // and in the config:updated payload check, so both numbers move together.
  EXPECT_EQ(got.value.size(), 26u);
}

TEST_F(SettingsCommands, UpdateConfigSavesThenUpdatesCachesTrayAndCapsule) {
  ZodConfig c = f.config.load().value();
  c.hotkey_mode = "toggle";
  c.close_to_tray = false;
  c.ui_language = "en";
  c.stt_api_key = "sk-new";
  c.llm_api_key = "llm-new";
  auto got = f.call("update_config", {{"config", page_record(c)}});
  ASSERT_TRUE(got.ok) << got;
  EXPECT_EQ(got.value, nullptr);

  // This reads what is in the file, without the credential store. That is why the key is empty
  // here while peek finds "sk-new" under the service name.
  ZodConfig stored = f.stored_config();
  EXPECT_EQ(stored.hotkey_mode, "toggle");
  EXPECT_TRUE(stored.is_supporter);  // kept though the page left it out
  EXPECT_TRUE(stored.output_mode_migrated);
  EXPECT_EQ(stored.stt_api_key, "");  // keys never reach the file
  EXPECT_EQ(f.credentials.peek(kService, "stt_api_key"), "sk-new");
  EXPECT_EQ(f.hotkey_mode.get(), "toggle");
  EXPECT_FALSE(f.close_to_tray.get());
  EXPECT_EQ(f.ui_language.get(), "en");
  // The refresh comes from the language going from "ru" to "en". The exact match also rules out a
  // hotkey registration or an autostart change as a side effect of saving.
  EXPECT_THAT(f.log.calls(), ElementsAre("tray.refresh_menu"));

  auto events = f.events.named("config:updated");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "capsule");
  // The event carries the full record with the key fields present but blanked, so the capsule
  // window can rely on the shape without receiving the keys.
  EXPECT_EQ(events[0].payload.size(), 26u);
  EXPECT_EQ(events[0].payload["stt_api_key"], "");
  EXPECT_EQ(events[0].payload["llm_api_key"], "");
  EXPECT_EQ(events[0].payload["hotkey_mode"], "toggle");
  // The new hotkey setting is not registered by update_config.
  EXPECT_EQ(f.registrar.active(), "Ctrl+Space");
}

TEST_F(SettingsCommands, UpdateConfigWithTheSameLanguageLeavesTheTray) {
  ZodConfig c = f.config.load().value();
  // Only the theme differs from the saved settings, so the language is "ru" before and after. The
  // event is still sent, since it follows every successful save here and not just a language
  // change.
  c.theme = "dark";
  ASSERT_TRUE(f.call("update_config", {{"config", page_record(c)}}).ok);
  EXPECT_THAT(f.log.calls(), IsEmpty());
  EXPECT_EQ(f.events.named("config:updated").size(), 1u);
}

TEST_F(SettingsCommands, UpdateConfigWhoseSaveFailsChangesNothing) {
  // The credential store refuses every write, or "settings.json" is a folder.
  enum class SaveFailure { keyring, unreadable_file };
  for (auto how : {SaveFailure::keyring, SaveFailure::unreadable_file}) {
    SCOPED_TRACE(how == SaveFailure::keyring ? "keyring" : "unreadable file");
    // A refusing credential store or a folder in the file's place would spoil the next case, so
    // each failure gets a new fixture.
    CommandFixture g;
    // Loaded before the failure is set up, so it holds the defaults that the later checks compare
    // with.
    ZodConfig before = g.config.load().value();
    if (how == SaveFailure::keyring) {
      g.credentials.fail_all("the keyring is locked");
    } else {
      fs::create_directory(g.dir / "settings.json");
    }
    ZodConfig c = before;
    c.hotkey_mode = "toggle";
    c.close_to_tray = false;
    c.ui_language = "en";
    c.theme = "dark";
    c.stt_api_key = "sk-new";
    // The complete record goes in here, so a failure can't be put down to missing fields.
    auto got = g.call("update_config", {{"config", c.to_value()}});
    EXPECT_FALSE(got.ok);
    // Only the credential failure has its text pinned. For the folder it is enough that the
    // command fails.
    if (how == SaveFailure::keyring) {
      EXPECT_EQ(got.value, "open keychain entry for stt_api_key");
    }

    // Each expected value is the default and differs from the one sent: "hold" against "toggle",
    // true against false, "ru" against "en". A cache updated before the save succeeded would show
    // up here.
    EXPECT_EQ(g.hotkey_mode.get(), "hold");
    EXPECT_TRUE(g.close_to_tray.get());
    EXPECT_EQ(g.ui_language.get(), "ru");
    EXPECT_THAT(g.log.calls(), IsEmpty());  // the tray keeps its language
    EXPECT_THAT(g.events.events(), IsEmpty());
    auto after = g.call("get_config");
    ASSERT_TRUE(after.ok);
    // get_config shows the settings held in memory and stored_config those on disk. Both have to
    // keep the old theme, or the program and its file would disagree until the next start.
    EXPECT_EQ(after.value["theme"], before.theme);
    EXPECT_EQ(after.value["stt_api_key"], before.stt_api_key);
    EXPECT_EQ(g.stored_config().theme, before.theme);
  }
}

TEST_F(SettingsCommands, UpdateHotkeyRegistersClearsTheConflictAndStores) {
  // Set by hand to stand for a hotkey that could not be registered at start-up. A successful
  // update_hotkey has to reset it to null.
  f.hotkey_conflict.set("Ctrl+Alt+X");
  auto got = f.call("update_hotkey", {{"hotkey", "Ctrl+Shift+K"}});
  ASSERT_TRUE(got.ok) << got;
  EXPECT_THAT(f.log.calls(), ElementsAre("hotkey.register Ctrl+Shift+K"));
  EXPECT_EQ(f.registrar.active(), "Ctrl+Shift+K");
  EXPECT_EQ(f.stored_config().hotkey, "Ctrl+Shift+K");
  EXPECT_EQ(f.call("get_hotkey_conflict").value, nullptr);
}

TEST_F(SettingsCommands, UpdateHotkeyRefusedKeepsSettingsConflictAndTheWorkingHotkey) {
  f.hotkey_conflict.set("Ctrl+Alt+X");
  struct Case {
    const char* hotkey;
    const char* error;
  };
  // The two cases fail at different points: the first is a well-formed shortcut the registrar
  // turns down, the second is rejected as a name without any refusal being set up.
  f.registrar.refuse("Ctrl+Shift+K");
  for (const Case& c :
       {Case{"Ctrl+Shift+K", "the shortcut is held by another program"}, Case{"Banana", "Invalid hotkey: Banana"}}) {
    SCOPED_TRACE(c.hotkey);
    auto got = f.call("update_hotkey", {{"hotkey", c.hotkey}});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, c.error);
    EXPECT_EQ(f.call("get_config").value["hotkey"], "Ctrl+Space");
    EXPECT_EQ(f.stored_config().hotkey, "Ctrl+Space");
    EXPECT_EQ(f.call("get_hotkey_conflict").value, "Ctrl+Alt+X");
    EXPECT_EQ(f.registrar.active(), "Ctrl+Space");
  }
}

TEST_F(SettingsCommands, UpdateHotkeyWithoutTheKeyTouchesNothing) {
  auto got = f.call("update_hotkey", Json::object());
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.value,
            "invalid args `hotkey` for command `update_hotkey`: command update_hotkey missing required key hotkey");
  // An empty log shows that the missing argument was caught before any registration was tried.
  EXPECT_THAT(f.log.calls(), IsEmpty());
  EXPECT_EQ(f.stored_config().hotkey, "Ctrl+Space");
}

TEST_F(SettingsCommands, UpdateHotkeyWhoseSaveFailsPutsTheOldRegistrationBack) {
  // After a start-up conflict: the stored hotkey failed, the fallback works.
  struct Case {
    const char* name;
    bool startup_conflict;
    bool paused;
  };
  // The rollback target is the hotkey in effect, not the stored one. In the second case the stored
  // "Ctrl+Alt+X" is refused, so going back to it would leave no hotkey at all; "Ctrl+Space" is
  // what has to return. In the third case nothing is active when the command starts, yet the
  // hotkey from before the pause is registered again.
  for (const Case& c : {Case{"plain", false, false}, Case{"after a start-up conflict", true, false},
                        Case{"while paused by the hotkey recorder", false, true}}) {
    SCOPED_TRACE(c.name);
    CommandFixture g;
    ZodConfig stored;
    stored.hotkey = c.startup_conflict ? "Ctrl+Alt+X" : "Ctrl+Space";
    ASSERT_TRUE(g.config.save(stored).has_value());
    if (c.startup_conflict) {
      g.registrar.refuse("Ctrl+Alt+X");
      ASSERT_FALSE(g.hotkeys.register_hotkey("Ctrl+Alt+X").has_value());
      g.hotkey_conflict.set("Ctrl+Alt+X");
    }
    ASSERT_TRUE(g.hotkeys.register_hotkey("Ctrl+Space").has_value());
    if (c.paused) {
      ASSERT_TRUE(g.call("pause_hotkey").ok);
    }
    g.log.clear();
    // The store may fail only from here on, because the setup above needs its own save to succeed.
    g.credentials.fail_all("the keyring is locked");

    auto got = g.call("update_hotkey", {{"hotkey", "Ctrl+Shift+K"}});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, "open keychain entry for stt_api_key");
    // Registration comes first and the save second, so a failed save has to be undone by a second
    // registration. The order of the entries proves it.
    EXPECT_THAT(g.log.calls(), ElementsAre("hotkey.register Ctrl+Shift+K", "hotkey.register Ctrl+Space"));
    EXPECT_EQ(g.registrar.active(), "Ctrl+Space");
    EXPECT_EQ(g.call("get_config").value["hotkey"], stored.hotkey);
    EXPECT_EQ(g.stored_config().hotkey, stored.hotkey);
    EXPECT_EQ(g.call("get_hotkey_conflict").value, c.startup_conflict ? Json("Ctrl+Alt+X") : Json(nullptr));
  }
}

TEST_F(SettingsCommands, ResumeBringsBackTheRegistrationActiveAtPause) {
  // Start-up: the stored hotkey is taken by another program; the fallback
  // is registered instead.
  CommandFixture g;
  ZodConfig stored;
  stored.hotkey = "Ctrl+Alt+X";
  ASSERT_TRUE(g.config.save(stored).has_value());
  g.registrar.refuse("Ctrl+Alt+X");
  ASSERT_FALSE(g.hotkeys.register_hotkey("Ctrl+Alt+X").has_value());
  g.hotkey_conflict.set("Ctrl+Alt+X");
  ASSERT_TRUE(g.hotkeys.register_hotkey("Ctrl+Space").has_value());
  g.log.clear();

  auto paused = g.send("pause_hotkey");
  EXPECT_EQ(paused->answers(), 1);  // at once
  // Pausing empties the registrar, so the shortcut has to be remembered elsewhere for resume to
  // find it.
  EXPECT_EQ(g.registrar.active(), std::nullopt);
  auto got = g.call("resume_hotkey");
  ASSERT_TRUE(got.ok) << got;
  // Resume picks "Ctrl+Space", which was active at the pause, although the settings say
  // "Ctrl+Alt+X". The conflict also stays reported, since the stored hotkey still isn't the one in
  // use.
  EXPECT_THAT(g.log.calls(), ElementsAre("hotkey.pause", "hotkey.register Ctrl+Space"));
  EXPECT_EQ(g.registrar.active(), "Ctrl+Space");
  EXPECT_EQ(g.call("get_hotkey_conflict").value, "Ctrl+Alt+X");
}

TEST_F(SettingsCommands, ResumeWithNothingInEffectRegistersTheStoredHotkey) {
  f.registrar.refuse("Ctrl+Space");
  // The failed attempt leaves no hotkey in effect and none remembered from a pause, so resume has
  // to fall back on the stored name.
  ASSERT_FALSE(f.hotkeys.register_hotkey("Ctrl+Space").has_value());
  f.log.clear();
  auto refused = f.call("resume_hotkey");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "the shortcut is held by another program");
  // Lifting the refusal shows that a failed resume can simply be repeated.
  f.registrar.accept("Ctrl+Space");
  EXPECT_TRUE(f.call("resume_hotkey").ok);
  EXPECT_EQ(f.registrar.active(), "Ctrl+Space");
  // With the hotkey working, resume leaves it as it is.
  f.log.clear();
  EXPECT_TRUE(f.call("resume_hotkey").ok);
  EXPECT_THAT(f.log.calls(), IsEmpty());
}

TEST_F(SettingsCommands, SetAutoStartSwitchesTheEntryAndStoresIt) {
  f.auto_start.set_enabled(true);  // already there: still fine
  for (bool enabled : {true, false, true}) {
    SCOPED_TRACE(enabled);
    auto got = f.call("set_auto_start", {{"enabled", enabled}});
    ASSERT_TRUE(got.ok) << got;
    EXPECT_EQ(f.auto_start.enabled(), enabled);
    EXPECT_EQ(f.stored_config().auto_start, enabled);
  }
}

TEST_F(SettingsCommands, SetAutoStartFailuresLeaveEntryAndSettingAlike) {
  ZodConfig c = f.config.load().value();
  c.auto_start = false;
  ASSERT_TRUE(f.config.save(c).has_value());
  // Entry and setting both start as off, so any difference after a failure comes from the command.
  f.auto_start.set_enabled(false);

  f.auto_start.refuse("no autostart folder");
  auto refused = f.call("set_auto_start", {{"enabled", true}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "no autostart folder");
  // A refused attempt is logged too. No disable follows it, because the entry never changed and
  // there is nothing to undo.
  EXPECT_THAT(f.log.calls(), ElementsAre("autostart.enable"));
  EXPECT_FALSE(f.stored_config().auto_start);

  // Lifts the first refusal so that the next failure can come only from saving.
  f.auto_start.refuse(std::nullopt);
  f.log.clear();
  f.credentials.fail_all("the keyring is locked");
  auto unsaved = f.call("set_auto_start", {{"enabled", true}});
  EXPECT_FALSE(unsaved.ok);
  EXPECT_EQ(unsaved.value, "open keychain entry for stt_api_key");
  // The entry is switched before the setting is saved, so a failed save has to switch it back off.
  EXPECT_THAT(f.log.calls(), ElementsAre("autostart.enable", "autostart.disable"));
  EXPECT_FALSE(f.auto_start.enabled());
  EXPECT_FALSE(f.stored_config().auto_start);
  EXPECT_EQ(f.call("get_config").value["auto_start"], false);
}

TEST_F(SettingsCommands, OpenFoldersCreateThemAndOpenTheirOwnBytes) {
  // A data folder whose name is not valid UTF-8 still opens the right
  // folder: the opener receives the path's bytes unchanged.
  f.data_dir = f.dir / "data-\xff\xfe";
  for (auto [command, folder] : {std::pair{"open_recordings_dir", "recordings"}, std::pair{"open_log_dir", "logs"},
                                 std::pair{"open_data_dir", ""}}) {
    SCOPED_TRACE(command);
    auto got = f.call(command);
    ASSERT_TRUE(got.ok) << got;
    // The empty name stands for the data folder itself. Joining an empty name would add a trailing
    // separator, and the byte comparison below would then fail.
    const fs::path expected = *folder ? f.data_dir / folder : f.data_dir;
    EXPECT_TRUE(fs::is_directory(expected));
    // Calling back() on an empty list is undefined, so the test stops here if the opener was never
    // called.
    ASSERT_FALSE(f.opener.paths().empty());
    EXPECT_EQ(f.opener.paths().back(), expected.native());
  }
  // The log folder exists by now, so the failure can come only from the opener.
  f.opener.refuse("no file manager");
  auto refused = f.call("open_log_dir");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "no file manager");
}

// Uses no shared fixture class, since its setup would save a valid file first and these cases need
// a broken one.
TEST(SettingsFileCommands, AnUnreadableFileIsNamedUntilItIsRepairedAndThenItsSettingsAreInEffect) {
  struct Case {
    const char* what;
    std::string broken;
    Json line, column;    // where the reader stopped, null when not in the text
    const char* because;  // in the reason
  };
  const Case cases[] = {
      // One comma missing: the settings manager runs on the defaults.
      {"syntax error",
       "{\n  \"zod_config\": {\n    \"hotkey\": \"Ctrl+Alt+K\",\n    \"hotkey_mode\": \"toggle\"\n"
       "    \"ui_language\": \"en\",\n    \"auto_start\": false\n  }\n}\n",
       5, 17, "line 5, column 17"},
      // A member of another type fails the whole record: the defaults again,
      // and saving them would lose the user's other settings.
      {"member of another type",
       R"({"zod_config": {"hotkey": "Ctrl+Alt+K", "hotkey_mode": 1, "ui_language": "en", "auto_start": false}})",
       nullptr, nullptr, "`hotkey_mode`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    ASSERT_TRUE(f.hotkeys.register_hotkey("Ctrl+Space").has_value());
    const fs::path file = f.dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(file, c.broken).has_value());
    // The broken file says "Ctrl+Alt+K", so seeing "Ctrl+Space" proves that the defaults are in
    // use.
    ASSERT_EQ(f.call("get_config").value["hotkey"], "Ctrl+Space");
    // Turned on because the repaired file says false; the reload then has something visible to
    // switch off.
    f.auto_start.set_enabled(true);
    f.log.clear();

    // The second round shows that neither a failed reopen nor a refused save changes the outcome
    // of the next try.
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      auto got = f.call("reopen_settings_file");
      ASSERT_TRUE(got.ok) << got;
      EXPECT_EQ(got.value["path"], file.string());
      EXPECT_EQ(got.value["line"], c.line);
      EXPECT_EQ(got.value["column"], c.column);
      EXPECT_NE(got.value["reason"].get<std::string>().find(c.because), std::string::npos) << got;
      // The record itself is valid, but saving is refused while the file can't be read, so the
      // user's text stays byte for byte as it was.
      EXPECT_FALSE(f.call("update_config", {{"config", ZodConfig::default_config().to_value()}}).ok);
      EXPECT_EQ(read_file(file).value(), c.broken);
    }
    EXPECT_THAT(f.log.calls(), IsEmpty());

    // Repaired by hand: read again, and what it holds is in effect.
    const std::string repaired =
        R"({"zod_config": {"hotkey": "Ctrl+Alt+K", "hotkey_mode": "toggle", "ui_language": "en", "auto_start": false}})";
    ASSERT_TRUE(write_file_atomic(file, repaired).has_value());
    auto got = f.call("reopen_settings_file");
    ASSERT_TRUE(got.ok) << got;
    EXPECT_EQ(got.value, nullptr);
    EXPECT_EQ(f.call("get_config").value["hotkey"], "Ctrl+Alt+K");
    EXPECT_EQ(f.hotkey_mode.get(), "toggle");
    EXPECT_EQ(f.ui_language.get(), "en");
    EXPECT_EQ(f.registrar.active(), "Ctrl+Alt+K");
    EXPECT_FALSE(f.auto_start.enabled());
    // Applying the file also registers its hotkey, so the log holds more than these two entries;
    // their order isn't pinned either.
    EXPECT_THAT(f.log.calls(), ::testing::IsSupersetOf({"tray.refresh_menu", "autostart.disable"}));
    auto events = f.events.named("config:updated");
    // A count of one also shows that the refused saves above sent no event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["hotkey"], "Ctrl+Alt+K");

    // Saves reach the file again; a file in use is not read a second time.
    ASSERT_TRUE(f.call("update_config", {{"config", f.call("get_config").value}}).ok);
    EXPECT_EQ(f.stored_config().hotkey, "Ctrl+Alt+K");
    f.log.clear();
    EXPECT_EQ(f.call("reopen_settings_file").value, nullptr);
    EXPECT_THAT(f.log.calls(), IsEmpty());
  }
}

TEST_F(SettingsCommands, RecordingCommandsAnswerNullWhenThePipelineIsDone) {
  for (const char* command : {"start_recording", "stop_recording", "abort_recording"}) {
    SCOPED_TRACE(command);
    auto got = f.call(command);
    ASSERT_TRUE(got.ok) << got;
    EXPECT_EQ(got.value, nullptr);
  }
  // Each command reaches the pipeline once, in the order called.
  EXPECT_THAT(f.log.calls(), ElementsAre("recording.start", "recording.stop", "recording.abort"));
}

}  // namespace
}  // namespace quor::test
