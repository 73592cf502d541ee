/*
 * Checks loading and saving of a settings record split between a JSON file and a credential store:
 * API keys belong in the store, the other settings in the file under "zod_config". A load combines
 * both, moves keys found in the file to the store, migrates old values, fills blank model settings
 * from the defaults and caches the result. A save updates the cache even when the file or the
 * store refuses the write. The fixture builds managers over one temporary folder and one fake
 * store, so a second manager acts like a new run of the program.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/paths.h"
#include "storage/config_manager.h"
#include "support/fake_credential_store.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

DefaultModels sample_defaults() {
  DefaultModels m;
  m.stt = {"whisper", "https://stt.example/v1/audio/transcriptions", "de", 0.5};
  m.cleanup_llm.model = "default-model";
  m.cleanup_llm.endpoint = "https://llm.example/v1/chat/completions";
  m.cleanup_llm.max_tokens = 4096;
  return m;
}

class ConfigManagerTest : public ::testing::Test {
 protected:
  void write_settings(const json::Value& v) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", json::to_text(v)).has_value());
  }
  json::Value file_record() {
    // Goes back to the disk on each call, so it shows what was written and not what a manager has
    // cached.
    auto doc = json::parse(read_file(tmp / "settings.json").value());
    return doc.value().value["zod_config"];
  }
  // Looks straight into the fake store, past ServiceKeys and the manager.
  std::optional<std::string> stored(const std::string& name) { return store.peek("rir.ovudedoz", name); }
  std::unique_ptr<ConfigManager> fresh_manager(std::optional<DefaultModels> defaults = std::nullopt) {
    // The fixture owns the settings file and the default models, so they outlive the manager a
    // test holds. files.back() is the file of the newest manager, which some tests use to ask for
    // its failure.
    files.push_back(std::make_unique<SettingsFile>(tmp.path(), &zod_config_problem));
    models.push_back(std::make_unique<DefaultModelsOnce>(std::move(defaults)));
    return std::make_unique<ConfigManager>(*files.back(), keys, *models.back());
  }

  test::TempDir tmp;
  test::FakeCredentialStore store;
  std::map<std::string, std::string> env;
  // Looks names up in the env map at the time of the call, not in the process environment, so a
  // test can set a variable between two managers.
  ServiceKeys keys{store, [this](const std::string& n) -> std::optional<std::string> {
                     auto it = env.find(n);
                     return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
                   }};
  std::vector<std::unique_ptr<SettingsFile>> files;
  std::vector<std::unique_ptr<DefaultModelsOnce>> models;
  test::LogCapture logs;
};

TEST_F(ConfigManagerTest, FirstRunGivesDefaultsSilentlyAndWritesNothing) {
  auto manager = fresh_manager();
  // An absent file is an ordinary first run: it gives defaults without a log line, and the load
  // itself creates no file.
  EXPECT_EQ(manager->load().value(), ZodConfig::default_config());
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_FALSE(fs::exists(tmp / "settings.json"));
}

TEST_F(ConfigManagerTest, OldFileMovesKeysToKeychainAndMigratesOutputMode) {
  for (std::string mode : {"keyboard", "clipboard"}) {
    SCOPED_TRACE(mode);
    logs.clear();
    store.set_failures({});
    // Both passes share one store. Keys left there by the first pass would be found by the second,
    // which would then have nothing to migrate.
    for (auto name : kApiKeyNames) ASSERT_TRUE(store.remove("rir.ovudedoz", name).has_value());
    json::Value old = ZodConfig{}.to_value();
    // A record without this flag counts as one whose output mode has not been migrated yet.
    old.erase("output_mode_migrated");
    old["output_mode"] = mode;
    old["stt_api_key"] = "gsk_file";
    old["llm_api_key"] = "sk_file";
    // window_state is not part of the manager's record and has to survive the rewrite of the file.
    write_settings({{"zod_config", old}, {"window_state", {{"x", 5}}}});

    auto config = fresh_manager()->load().value();
    EXPECT_EQ(config.output_mode, "clipboard");
    EXPECT_TRUE(config.output_mode_migrated);
    EXPECT_EQ(config.stt_api_key, "gsk_file");
    EXPECT_EQ(config.llm_api_key, "sk_file");
    EXPECT_EQ(stored("stt_api_key"), "gsk_file");
    EXPECT_EQ(stored("llm_api_key"), "sk_file");
    EXPECT_TRUE(logs.contains("migrated stt_api_key from settings.json to OS keychain"));
    EXPECT_TRUE(logs.contains("migrated llm_api_key from settings.json to OS keychain"));
    // Both modes end as "clipboard" with the flag set, but only "keyboard" is a real change of
    // mode, so only that pass logs it.
    EXPECT_EQ(logs.contains("migrating output_mode keyboard -> clipboard (keyboard emulation corrupts text in WinUI "
                            "apps)"),
              mode == "keyboard");

    json::Value written = file_record();
    EXPECT_EQ(written["output_mode_migrated"], true);
    // A moved key stays in the record as an empty string; the member is not removed.
    EXPECT_EQ(written["stt_api_key"], "");
    EXPECT_EQ(written["llm_api_key"], "");
    auto doc = json::parse(read_file(tmp / "settings.json").value()).value();
    EXPECT_EQ(doc.value["window_state"]["x"], 5);
    // Both key values end in "_file", so this search would find a log line that prints either of
    // them.
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("_file"), std::string::npos) << line;
  }
}

TEST_F(ConfigManagerTest, RetiredModelIsReplacedAndPersisted) {
  json::Value v = ZodConfig{}.to_value();
  v["llm_model"] = "llama-3.3-70b-versatile";
  write_settings({{"zod_config", v}});
  EXPECT_EQ(fresh_manager()->load()->llm_model, "openai/gpt-oss-120b");
  EXPECT_EQ(file_record()["llm_model"], "openai/gpt-oss-120b");
  EXPECT_TRUE(logs.contains("migrating llm_model llama-3.3-70b-versatile -> openai/gpt-oss-120b"));

  // The retired name is compared with regard to case. With a capital L it is an unknown model,
  // which is kept, and since nothing else needs migrating the file stays byte for byte the same.
  v["llm_model"] = "Llama-3.3-70b-versatile";
  write_settings({{"zod_config", v}});
  std::string before = read_file(tmp / "settings.json").value();
  EXPECT_EQ(fresh_manager()->load()->llm_model, "Llama-3.3-70b-versatile");
  EXPECT_EQ(read_file(tmp / "settings.json").value(), before);
}

TEST_F(ConfigManagerTest, KeychainWinsOverFileAndBlankFileKeyCountsAsPresent) {
  store.put("rir.ovudedoz", "stt_api_key", "gsk_store");
  store.put("rir.ovudedoz", "llm_api_key", "sk_old");
  json::Value v = ZodConfig{}.to_value();
  v["stt_api_key"] = "gsk_file";
  v["llm_api_key"] = "   ";
  write_settings({{"zod_config", v}});
  auto manager = fresh_manager();
  auto config = manager->load().value();
  // The store's value wins over "gsk_file", and the missing log line shows that the file's key was
  // not moved over it.
  EXPECT_EQ(config.stt_api_key, "gsk_store");
  EXPECT_EQ(config.llm_api_key, "sk_old");
  EXPECT_FALSE(logs.contains("migrated stt_api_key"));
  // The keychain's "sk_old" counts as found; the blank file value matters only
  // when the keychain has nothing.
  store.set_failures({});
  ASSERT_TRUE(store.remove("rir.ovudedoz", "llm_api_key").has_value());
  auto config2 = fresh_manager()->load().value();
  // Three spaces are not treated as empty here, so they are used and migrated like another key.
  EXPECT_EQ(config2.llm_api_key, "   ");
  EXPECT_TRUE(logs.contains("migrated llm_api_key from settings.json to OS keychain"));
  EXPECT_EQ(file_record()["llm_api_key"], "");
  // This key was never moved, because the store already had one, yet its copy is gone from the
  // file as well.
  EXPECT_EQ(file_record()["stt_api_key"], "");
}

TEST_F(ConfigManagerTest, CachedLoadTouchesNeitherFileNorKeychain) {
  auto manager = fresh_manager();
  ZodConfig first = manager->load().value();
  // Counted after the first load, so a single further read of the store would show in the
  // comparison below.
  int gets = store.gets();
  // The file changes behind the manager, whose cached record still wins.
  write_settings({{"zod_config", {{"hotkey", "Alt+Q"}}}});
  EXPECT_EQ(manager->load().value(), first);
  EXPECT_EQ(store.gets(), gets);
}

TEST_F(ConfigManagerTest, UnreadableRecordGivesDefaultsAndNothingIsWrittenOverIt) {
  // Each would otherwise be migrated (no `output_mode_migrated`) and hold a
  // key to move to the credential store.
  const std::string texts[] = {R"({"zod_config":{"hotkey":null,"stt_api_key":"gsk_file"},"window_state":{}})",
                               R"({"zod_config":[1]})", R"({"zod_config":7})",
                               R"({"zod_config":{"max_recording_seconds":30.5,"theme":"dark"}})"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", text).has_value());
    logs.clear();
    auto manager = fresh_manager();
    // One bad member fails the whole record: the last text has a usable theme, but 30.5 does not
    // fit max_recording_seconds, so "dark" is not taken either.
    EXPECT_EQ(manager->load().value(), ZodConfig::default_config());
    EXPECT_TRUE(logs.lines().empty());
    // The first text does hold a key. It must not be moved, because the file that would then have
    // to be blanked cannot be rewritten.
    EXPECT_FALSE(stored("stt_api_key").has_value());
    ZodConfig changed;
    changed.theme = "dark";
    // If this save went through, it would replace the user's unreadable text with a record built
    // from defaults.
    auto saved = manager->save(changed);
    ASSERT_FALSE(saved.has_value());
    EXPECT_NE(saved.error().what().find("\"zod_config\": "), std::string::npos) << saved.error().what();
    EXPECT_EQ(read_file(tmp / "settings.json").value(), text);
  }
}

// A member the record does not read is skipped whatever it holds, also when
// it is given twice; a setting given twice is a record that cannot be read.
TEST_F(ConfigManagerTest, AMemberGivenTwiceFailsTheRecordOnlyWhenItIsASetting) {
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  // Ends each record with the migrated flag set, so that a readable one needs no rewrite at load.
  // It also supplies the second "theme" that makes the third case a duplicate.
  const std::string rest = R"("theme":"dark","ui_language":"en","output_mode_migrated":true)";
  const Case cases[] = {
      {"an unknown member", R"({"zod_config":{"legacy":1,"legacy":{"a":1,"a":2},)" + rest + "}}", true},
      {"a member inside an unknown one", R"({"zod_config":{"legacy":{"a":1,"a":2},)" + rest + "}}", true},
      {"a setting", R"({"zod_config":{"theme":"light",)" + rest + "}}", false},
      {"a key", R"({"zod_config":{"stt_api_key":"a","stt_api_key":"b",)" + rest + "}}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", c.text).has_value());
    auto manager = fresh_manager();
    auto loaded = manager->load().value();
    // The first value of each pair comes from the file and the second is the default, so a failed
    // record shows as a full return to defaults.
    EXPECT_EQ(loaded.theme, c.readable ? "dark" : "system");
    EXPECT_EQ(loaded.ui_language, c.readable ? "en" : "ru");
    // The load returns a value either way; the reason for falling back is kept in the settings
    // file object.
    EXPECT_EQ(files.back()->failure().has_value(), !c.readable);
    if (!c.readable) {
      EXPECT_NE(files.back()->failure()->reason.find("duplicate field"), std::string::npos)
          << files.back()->failure()->reason;
    }
    // A save reaches the file only when it could be read.
    ZodConfig changed = loaded;
    changed.hotkey = "F9";
    EXPECT_EQ(manager->save(changed).has_value(), c.readable);
    if (c.readable) {
      EXPECT_EQ(file_record()["hotkey"], "F9");
    } else {
      EXPECT_EQ(read_file(tmp / "settings.json").value(), c.text);
    }
  }
}

TEST_F(ConfigManagerTest, ReadableOrAbsentRecordPassesTheFilesCheck) {
  EXPECT_EQ(zod_config_problem(json::Value::object(), {}), std::nullopt);
  EXPECT_EQ(zod_config_problem({{"zod_config", {{"hotkey", "F9"}, {"unknown", nullptr}}}}, {}), std::nullopt);
  // An array is accepted as a record too, here with one string and the rest absent, whereas the
  // [1] of an earlier test is refused.
  EXPECT_EQ(zod_config_problem({{"zod_config", json::Value::array({"openai-whisper"})}}, {}), std::nullopt);
  // A text is no boolean, and the problem names the member in backquotes so that it can be found
  // in the file.
  auto problem = zod_config_problem({{"zod_config", {{"auto_start", "yes"}}}}, {});
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("`auto_start`"), std::string::npos) << *problem;
}

TEST_F(ConfigManagerTest, UnparsableFileGivesDefaultsSilentlyAndEverySaveFailsNamingIt) {
  // The comma after "dark" breaks the JSON of the whole file. The column 33 expected below is the
  // closing brace that follows it.
  const std::string text = "{\"zod_config\": {\"theme\": \"dark\",}, \"onboarding_completed\": true}";
  ASSERT_TRUE(write_file_atomic(tmp / "settings.json", text).has_value());
  store.put("rir.ovudedoz", "stt_api_key", "gsk_x");
  auto manager = fresh_manager(sample_defaults());
  auto loaded = manager->load().value();
  EXPECT_EQ(loaded.theme, ZodConfig::default_config().theme);
  EXPECT_EQ(loaded.stt_api_key, "gsk_x");  // the keys do not live in the file
  EXPECT_TRUE(logs.lines().empty());

  // The second pass shows that a refused save does not clear the read failure: the next one is
  // refused with the same text and must not overwrite the file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ZodConfig changed = loaded;
    changed.theme = "light";
    auto saved = manager->save(changed);
    ASSERT_FALSE(saved.has_value());
    const std::string& why = saved.error().what();
    EXPECT_TRUE(why.starts_with("Failed to open store: cannot read " + (tmp / "settings.json").string())) << why;
    EXPECT_NE(why.find("line 1, column 33"), std::string::npos) << why;
    EXPECT_EQ(manager->load()->theme, "light");  // the run goes on with it
  }
  EXPECT_EQ(read_file(tmp / "settings.json").value(), text);
}

TEST_F(ConfigManagerTest, EmptyModelSettingsAreFilledButNotWritten) {
  json::Value v = ZodConfig{}.to_value();
  v["llm_model"] = "";
  // Blank covers whitespace as well as the empty string, so this value is filled like the others.
  v["llm_base_url"] = " \t";
  v["stt_language"] = "";
  v["ui_language"] = "";
  write_settings({{"zod_config", v}});
  auto config = fresh_manager(sample_defaults())->load().value();
  EXPECT_EQ(config.llm_model, "default-model");
  // The default endpoint with its /chat/completions ending cut off.
  EXPECT_EQ(config.llm_base_url, "https://llm.example/v1");
  EXPECT_EQ(config.stt_language, "de");
  // The model defaults have no value for the interface language, so it stays empty.
  EXPECT_EQ(config.ui_language, "");
  // The filled values live only in the loaded record. As the file stays blank, a later run takes
  // whatever defaults apply then.
  EXPECT_EQ(file_record()["llm_model"], "");
  EXPECT_FALSE(fs::exists(tmp / "settings.json.tmp"));
}

TEST(ApplyDefaultModelsTest, FillsOnlyBlankSettings) {
  struct Case {
    std::string endpoint;
    std::string base_url_before;
    std::string expected;
  };
  // The ending is cut only when the endpoint closes with exactly that text: a trailing slash keeps
  // the endpoint whole, and an endpoint made of nothing else leaves an empty base URL. A base URL
  // that is already set is not touched.
  const Case cases[] = {
      {"https://h/v1/chat/completions", "  ", "https://h/v1"},
      {"https://h/v1/chat/completions/", "", "https://h/v1/chat/completions/"},
      {"/chat/completions", "", ""},
      {"https://h/v1/chat/completions", "https://mine", "https://mine"},
  };
  for (const auto& c : cases) {
    DefaultModels d = sample_defaults();
    d.cleanup_llm.endpoint = c.endpoint;
    ZodConfig z;
    z.llm_base_url = c.base_url_before;
    // Not blank, so it is kept with its spaces: trimming serves the test for blankness and does
    // not change the value.
    z.llm_model = " x ";
    apply_default_models(z, d);
    EXPECT_EQ(z.llm_base_url, c.expected) << c.endpoint;
    EXPECT_EQ(z.llm_model, " x ");
  }
}

TEST_F(ConfigManagerTest, SaveStoresKeysAndNeverWritesThemToTheFile) {
  auto manager = fresh_manager();
  ZodConfig c;
  // The spaces around the key are trimmed on the way to the store, which receives "gsk_1".
  c.stt_api_key = " gsk_1 ";
  c.llm_api_key = "sk_1";
  ASSERT_TRUE(manager->save(c).has_value());
  EXPECT_EQ(stored("stt_api_key"), "gsk_1");
  EXPECT_EQ(stored("llm_api_key"), "sk_1");
  EXPECT_EQ(file_record()["stt_api_key"], "");
  EXPECT_EQ(read_file(tmp / "settings.json")->find("sk_1"), std::string::npos);

  // Saving an empty key deletes the store's entry, so a cleared field does not bring the old key
  // back at the next load.
  c.llm_api_key = "";
  ASSERT_TRUE(manager->save(c).has_value());
  EXPECT_FALSE(stored("llm_api_key").has_value());
  EXPECT_EQ(manager->load()->llm_api_key, "");
}

TEST_F(ConfigManagerTest, SaveReportsAKeyThatCouldNotBeStoredAnywhere) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->load().has_value());
  test::FakeCredentialStore::Failures refuse_writes;
  // Only writing and removing fail, so reading the store still works.
  refuse_writes.set = refuse_writes.remove = "keyring locked";
  store.set_failures(refuse_writes);
  ZodConfig c;
  c.stt_api_key = "gsk_lost";
  c.theme = "light";
  auto saved = manager->save(c);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().what(), "write keychain entry for stt_api_key");
  EXPECT_TRUE(logs.contains("keychain write failed for stt_api_key: write keychain entry for stt_api_key"));
  // The rest of the record is saved, the key is not in the file, and this run
  // keeps using it.
  EXPECT_EQ(file_record()["theme"], "light");
  EXPECT_EQ(read_file(tmp / "settings.json")->find("gsk_lost"), std::string::npos);
  EXPECT_EQ(manager->load()->stt_api_key, "gsk_lost");
}

TEST_F(ConfigManagerTest, SaveFailureOfTheFileReachesTheCallerAndTheCacheHoldsTheRecord) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->load().has_value());
  // The folder is made after the load, which saw no file, so it is the write of the save that
  // fails.
  fs::create_directories(tmp / "settings.json");  // the file cannot replace a folder
  ZodConfig c;
  c.hotkey = "Alt+Z";
  auto saved = manager->save(c);
  ASSERT_FALSE(saved.has_value());
  EXPECT_FALSE(saved.error().what().empty());
  EXPECT_EQ(manager->load()->hotkey, "Alt+Z");
}

TEST_F(ConfigManagerTest, UnopenableStoreGivesDefaultsButKeysStillLoad) {
  // Here the folder stands in the file's place before the load, so the settings cannot be opened
  // at all.
  fs::create_directories(tmp / "settings.json");
  store.put("rir.ovudedoz", "llm_api_key", "sk_x");
  auto config = fresh_manager()->load().value();
  EXPECT_EQ(config.llm_api_key, "sk_x");
  EXPECT_EQ(config.hotkey, "Ctrl+Space");
  // Writing through the same file object brings out the reason that the load did not return as an
  // error.
  auto persisted = persist_config(*files.back(), config);
  ASSERT_FALSE(persisted.has_value());
  EXPECT_TRUE(persisted.error().what().starts_with("Failed to open store: ")) << persisted.error().what();
}

TEST_F(ConfigManagerTest, KeychainProblemsAtLoadKeepTheFileKey) {
  json::Value v = ZodConfig{}.to_value();
  v["stt_api_key"] = "gsk_file";
  write_settings({{"zod_config", v}});
  std::string before = read_file(tmp / "settings.json").value();

  store.fail_all("no secret service");
  EXPECT_EQ(fresh_manager()->load()->stt_api_key, "gsk_file");
  EXPECT_TRUE(logs.contains("keychain read failed for stt_api_key: open keychain entry for stt_api_key"));
  // A failed read does not prove that the store has no key, so the file's key is used but neither
  // moved nor blanked.
  EXPECT_EQ(read_file(tmp / "settings.json").value(), before);

  // Under the read-only fallback the key cannot move, so it stays in the file.
  env["QUOR_VARNU_USE_ENV"] = "1";
  logs.clear();
  // The environment holds no key yet, so the file's key is taken and a move is tried. When that
  // fails the file must keep the key, as it has no other home.
  EXPECT_EQ(fresh_manager()->load()->stt_api_key, "gsk_file");
  EXPECT_TRUE(logs.contains("failed to migrate stt_api_key to keychain: stt_api_key could not be stored"));
  EXPECT_EQ(read_file(tmp / "settings.json").value(), before);

  // Reading keys from the environment: a save of them is no failure.
  env["QUOR_VARNU_STT_API_KEY"] = "gsk_env";
  auto manager = fresh_manager();
  auto config = manager->load().value();
  EXPECT_EQ(config.stt_api_key, "gsk_env");
  EXPECT_TRUE(manager->save(config).has_value());
}

// A credential-store error is printed as its own text, without its cause.
TEST_F(ConfigManagerTest, WarningsPrintTheErrorsOwnTextOnly) {
  test::FakeCredentialStore::Failures refuse_writes;
  refuse_writes.set = refuse_writes.remove = "keyring locked";
  json::Value with_key = ZodConfig{}.to_value();
  with_key["stt_api_key"] = "gsk_file";
  struct Case {
    const char* what;
    test::FakeCredentialStore::Failures failures;
    bool save;
    std::string line;
  };
  const Case cases[] = {
      {"read at load",
       {"no secret service", "no secret service", "no secret service", "no secret service"},
       false,
       "WARN quor_varnu::storage: keychain read failed for stt_api_key: open keychain entry for stt_api_key"},
      {"move at load", refuse_writes, false,
       "WARN quor_varnu::storage: failed to migrate stt_api_key to keychain: write keychain entry for stt_api_key"},
      {"write at save", refuse_writes, true,
       "WARN quor_varnu::storage: keychain write failed for stt_api_key: write keychain entry for stt_api_key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The load cases need a key in the file to meet the store. The save case starts without one,
    // so that its load stays silent and only the save can warn.
    write_settings({{"zod_config", c.save ? ZodConfig{}.to_value() : with_key}});
    store.set_failures(c.failures);
    logs.clear();
    auto manager = fresh_manager();
    auto loaded = manager->load();
    ASSERT_TRUE(loaded.has_value());
    if (c.save) {
      loaded->stt_api_key = "gsk_new";
      (void)manager->save(*loaded);
    }
    const auto warnings = logs.matching("stt_api_key");
    // Comparing the whole list also rules out a second warning for the key, or one with "keyring
    // locked" added to it.
    EXPECT_EQ(warnings, std::vector<std::string>{c.line});
  }
}

TEST_F(ConfigManagerTest, ConcurrentSavesLeaveCacheAndFileAgreeing) {
  auto manager = fresh_manager();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        ZodConfig c;
        // t * 10 + i gives each save its own hotkey, from Ctrl+F0 to Ctrl+F39, so a file and a
        // cache left by different saves cannot look alike.
        c.hotkey = fmt::format("Ctrl+F{}", t * 10 + i);
        ASSERT_TRUE(manager->save(c).has_value());
      }
    });
  }
  for (auto& th : threads) th.join();
  // Which save comes last is open. What must hold is that the cache and the file are updated in
  // the same order, so that both end on the same save.
  EXPECT_EQ(file_record()["hotkey"], manager->load()->hotkey);
}

TEST(MigrationTest, OutputModeMovesOnceAndKeyFieldsByName) {
  ZodConfig c;
  // A new config already carries the migrated flag, so there is nothing to do.
  EXPECT_FALSE(migrate_output_mode(c));
  c.output_mode_migrated = false;
  c.output_mode = "Clipboard";
  // True tells that the record changed. The call sets the flag as well as the mode, which is why
  // the same call below returns false.
  EXPECT_TRUE(migrate_output_mode(c));
  EXPECT_EQ(c.output_mode, "clipboard");
  EXPECT_FALSE(migrate_output_mode(c));

  set_api_key_field(c, "stt_api_key", "a");
  set_api_key_field(c, "llm_api_key", "b");
  // A name that is not one of the two keys is ignored when setting and reads as empty, so the real
  // hotkey keeps its default.
  set_api_key_field(c, "hotkey", "c");
  EXPECT_EQ(api_key_field(c, "stt_api_key"), "a");
  EXPECT_EQ(api_key_field(c, "llm_api_key"), "b");
  EXPECT_EQ(api_key_field(c, "hotkey"), "");
  EXPECT_EQ(c.hotkey, "Ctrl+Space");
}

}  // namespace
}  // namespace quor
