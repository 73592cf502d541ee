/*
 * Exercises a JSON settings file that is loaded once, changed in memory and written back by save.
 * Loading happens on the first access if open wasn't called, and it decides the state of the
 * store. A missing file counts as empty. Text that can't be parsed, a repeated top-level key or a
 * path that isn't a regular file puts the store in a failed state, where get, set and save return
 * the same error and the disk stays untouched. Only reopen looks at the file again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

#include "core/paths.h"
#include "core/unicode.h"
#include "storage/settings_file.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFileTest, FirstRunIsEmptyAndWritesNothingUntilSaved) {
  test::TempDir tmp;
  SettingsFile store(tmp / "data");
  ASSERT_TRUE(store.open().has_value());
  EXPECT_FALSE(store.get("zod_config").value().has_value());
  // set changes only the document in memory; even the folder isn't created before save.
  ASSERT_TRUE(store.set("onboarding_completed", true).has_value());
  EXPECT_FALSE(fs::exists(tmp / "data"));
  ASSERT_TRUE(store.save().has_value());

  struct stat dir_st {
  }, file_st{};
  ASSERT_EQ(::stat((tmp / "data").c_str(), &dir_st), 0);
  ASSERT_EQ(::stat((tmp / "data" / "settings.json").c_str(), &file_st), 0);
  // The mask keeps the permission bits and drops the file type. Folder and file are open to their
  // owner alone.
  EXPECT_EQ(dir_st.st_mode & 0777, 0700u);
  EXPECT_EQ(file_st.st_mode & 0777, 0600u);

  // A new store reads what the first one saved, with get doing the loading.
  SettingsFile again(tmp / "data");
  EXPECT_EQ(again.get("onboarding_completed").value(), json::Value(true));
}

TEST(SettingsFileTest, UsersOfOneStoreKeepEachOthersKeys) {
  test::TempDir tmp;
  // Neither thread writes "other", so its survival shows that saves carry over keys that their
  // callers don't know.
  ASSERT_TRUE(write_file_atomic(tmp / "settings.json", R"({"window_state":{"x":1},"other":"kept"})").has_value());
  SettingsFile store(tmp.path());
  // Two users writing their own keys from different threads, saving each time.
  std::thread shell([&] {
    // No lock is taken here, so the store itself has to serialise set and save between the two
    // threads.
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(store.set("window_state", json::Value{{"x", i}}).has_value());
      ASSERT_TRUE(store.save().has_value());
    }
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(store.set("zod_config", json::Value{{"n", i}}).has_value());
    ASSERT_TRUE(store.save().has_value());
  }
  shell.join();
  auto doc = json::parse(read_file(tmp / "settings.json").value()).value();
  // A save writes the whole document, so the last one carries the final value of both threads,
  // which is 19 after 20 rounds from 0.
  EXPECT_EQ(doc.value["window_state"]["x"], 19);
  EXPECT_EQ(doc.value["zod_config"]["n"], 19);
  EXPECT_EQ(doc.value["other"], "kept");
}

TEST(SettingsFileTest, UnparsableFileCannotBeOpenedAndIsNeverWritten) {
  struct Case {
    const char* what;
    std::string text;
    const char* position;  // as the error text gives it
    TextPosition at;
  };
  // Lines and columns start at 1, and columns count bytes. The cut-off text is 28 bytes long, so
  // its error lies at column 29, one past the end. With the missing comma the position is where
  // the unexpected token "b" ends: its quotes are at columns 3 and 5. A top-level value of the
  // wrong type is reported where it starts, after any blanks.
  const Case cases[] = {
      {"trailing comma", "{\n  \"zod_config\": {\"theme\": \"dark\"},\n}\n", "line 3, column 1", {3, 1}},
      {"cut-off end", "{\"zod_config\": {\"theme\": \"da", "line 1, column 29", {1, 29}},
      {"comment", "{\n  // my keys\n  \"onboarding_completed\": true\n}", "line 2, column 3", {2, 3}},
      {"array at the top", "\n  [1, 2]", "line 2, column 3", {2, 3}},
      {"invalid UTF-8", "{\"zod_config\": {\"theme\": \"d\xff\"}}", "line 1, column 28", {1, 28}},
      {"empty", "", "line 1, column 1", {1, 1}},
      {"null", "null", "line 1, column 1", {1, 1}},
      {"missing comma", "{\n  \"a\": 1\n  \"b\": 2\n}", "line 3, column 5", {3, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", c.text).has_value());
    SettingsFile store(tmp.path());
    auto opened = store.open();
    ASSERT_FALSE(opened.has_value());
    const std::string& text = opened.error().what();
    EXPECT_NE(text.find((tmp / "settings.json").string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.position), std::string::npos) << text;
    // The message must be valid UTF-8 even when the file isn't, so the bad byte can't be copied
    // into it as it stands.
    EXPECT_TRUE(unicode::is_valid_utf8(text));
    // The same place, for a reader that shows it in its own words.
    auto failure = store.failure();
    ASSERT_TRUE(failure.has_value());
    // failure() holds the same error, with reason and position as separate fields.
    EXPECT_EQ(failure->error, opened.error());
    EXPECT_EQ(failure->at, c.at);
    EXPECT_NE(text.find(failure->reason), std::string::npos) << failure->reason;
    // Every later access fails alike and nothing reaches the file.
    EXPECT_EQ(store.get("zod_config").error(), opened.error());
    EXPECT_EQ(store.set("window_state", json::Value::object()).error(), opened.error());
    EXPECT_EQ(store.save().error(), opened.error());
    // Calling open again repeats the stored error.
    EXPECT_EQ(store.open().error(), opened.error());
    // Compared with the original text byte for byte, after the refused set and save.
    EXPECT_EQ(read_file(tmp / "settings.json").value(), c.text);
  }
}

// The parsed value keeps one of the two, and a save would drop the other.
TEST(SettingsFileTest, AKeyGivenTwiceAtTheTopMakesTheFileUnusable) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  // Equal values don't excuse a repeated key, and neither does a key that nobody reads. The check
  // covers every top-level key, as a save rewrites all of them.
  const Case cases[] = {
      {"the settings record", R"({"zod_config": {"theme": "dark"}, "zod_config": {"theme": "light"}})",
       R"("zod_config" is given twice)"},
      {"the same value twice", R"({"onboarding_completed": true, "window_state": [1], "onboarding_completed": true})",
       R"("onboarding_completed" is given twice)"},
      {"a key no reader knows", R"({"other": 1, "zod_config": {}, "other": {"a": 1}})", R"("other" is given twice)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", c.text).has_value());
    SettingsFile store(tmp.path());
    auto opened = store.open();
    ASSERT_FALSE(opened.has_value());
    const std::string& text = opened.error().what();
    EXPECT_NE(text.find((tmp / "settings.json").string()), std::string::npos) << text;
    auto failure = store.failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, c.reason);
    // A repeated key is reported by name, without a position.
    EXPECT_FALSE(failure->at.has_value());
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(store.set("window_state", json::Value::object()).error(), opened.error());
    EXPECT_EQ(store.save().error(), opened.error());
    EXPECT_EQ(read_file(tmp / "settings.json").value(), c.text);
  }
}

// Inside an entry a key given twice is for the entry's reader to judge: the
// store opens, hands the value out as parsed (the last of the two) and, to a
// reader that asks, says which key was given twice, until the entry is set.
TEST(SettingsFileTest, AKeyGivenTwiceInsideAnEntryIsLeftToItsReader) {
  struct Case {
    const char* what;
    std::string text;
    const char* key;
    json::Value value;
    // An empty pointer means the entry itself; "/list/1" leads to the second element of its list.
    json::Value::json_pointer object;  // where the key given twice is
    const char* repeated;
  };
  // In the last case "b" is first an object that repeats "c", then 2. The later value wins, so the
  // object goes and its repeated "c" with it, leaving only "b" to report.
  const Case cases[] = {
      {"a geometry value", R"({"window_state": {"x": 1, "y": 2, "x": 3, "width": 800, "height": 600}})", "window_state",
       json::Value{{"x", 3}, {"y", 2}, {"width", 800}, {"height", 600}}, json::Value::json_pointer(""), "x"},
      {"a setting", R"({"zod_config": {"hotkey": "F9", "theme": "dark", "hotkey": "F10"}})", "zod_config",
       json::Value{{"hotkey", "F10"}, {"theme", "dark"}}, json::Value::json_pointer(""), "hotkey"},
      {"deeper, in an array", R"({"other": {"list": [{"a": 1}, {"b": {"c": 1, "c": 1}, "b": 2}]}})", "other",
       json::Value{{"list", {{{"a", 1}}, {{"b", 2}}}}}, json::Value::json_pointer("/list/1"), "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", c.text).has_value());
    SettingsFile store(tmp.path());
    ASSERT_TRUE(store.open().has_value()) << store.open().error().what();
    EXPECT_EQ(store.get(c.key).value(), c.value);

    // get_document returns the value together with the record of repeated keys, which plain get
    // leaves out.
    auto doc = store.get_document(c.key).value();
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->value, c.value);
    const json::Value& object = doc->value.at(c.object);
    EXPECT_TRUE(doc->duplicates.has(object, c.repeated));
    // Only the repeated key may be flagged; its neighbours in the same object must not be.
    for (const auto& [key, inner] : object.items()) EXPECT_EQ(doc->duplicates.has(object, key), key == c.repeated);

    // Set anew (the same value): nothing is given twice any more.
    ASSERT_TRUE(store.set(c.key, c.value).has_value());
    doc = store.get_document(c.key).value();
    ASSERT_TRUE(doc.has_value());
    EXPECT_TRUE(doc->duplicates.empty());
  }
}

TEST(SettingsFileTest, ARepairedFileIsUsedFromItsReopenOn) {
  test::TempDir tmp;
  // The comma after true is missing, so the text can't be parsed.
  const std::string broken = "{\n  \"onboarding_completed\": true\n  \"other\": 1\n}";
  ASSERT_TRUE(write_file_atomic(tmp / "settings.json", broken).has_value());
  SettingsFile store(tmp.path());
  ASSERT_FALSE(store.open().has_value());

  // Still broken: the same refusal, the file untouched.
  auto again = store.reopen();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), store.open().error());
  EXPECT_EQ(read_file(tmp / "settings.json").value(), broken);

  ASSERT_TRUE(write_file_atomic(tmp / "settings.json", R"({"onboarding_completed": true, "other": 1})").has_value());
  // reopen has three outcomes: an error if the file still can't be used, true if it was read anew,
  // and false if the store was already in use and nothing was done.
  EXPECT_EQ(store.reopen(), true);
  EXPECT_FALSE(store.failure().has_value());
  EXPECT_EQ(store.get("onboarding_completed").value(), json::Value(true));
  ASSERT_TRUE(store.set("window_state", json::Value{{"x", 1}}).has_value());
  ASSERT_TRUE(store.save().has_value());
  auto doc = json::parse(read_file(tmp / "settings.json").value()).value();
  // "other" stands only in the repaired text, so the saved document was built on what reopen read.
  EXPECT_EQ(doc.value["other"], 1);
  EXPECT_EQ(doc.value["window_state"]["x"], 1);
  // A store in use is not read again.
  EXPECT_EQ(store.reopen(), false);
}

TEST(SettingsFileTest, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  test::TempDir tmp;
  fs::create_directories(tmp / "data");
  fs::create_directories(tmp / "dotfiles");
  ASSERT_TRUE(write_file_atomic(tmp / "dotfiles" / "quor.json", R"({"other":"kept"})").has_value());
  // A relative target is resolved against the link's own folder, so this leads from data to
  // dotfiles/quor.json.
  fs::create_symlink("../dotfiles/quor.json", tmp / "data" / "settings.json");

  SettingsFile store(tmp / "data");
  EXPECT_EQ(store.get("other").value(), json::Value("kept"));
  ASSERT_TRUE(store.set("onboarding_completed", true).has_value());
  ASSERT_TRUE(store.save().has_value());

  // Renaming a new file onto the link's path would replace the link itself, so the save has to
  // resolve the link and write to where it leads.
  EXPECT_TRUE(fs::is_symlink(tmp / "data" / "settings.json"));
  auto doc = json::parse(read_file(tmp / "dotfiles" / "quor.json").value()).value();
  EXPECT_EQ(doc.value["other"], "kept");
  EXPECT_EQ(doc.value["onboarding_completed"], true);
  // No temporary file is left beside the link or the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "data"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "dotfiles"), fs::directory_iterator()), 1);
}

// A link whose file is missing opens as a first run; the save makes the file
// at the end of the links, each read against the folder of the link it is in.
TEST(SettingsFileTest, SavingThroughLinksToAMissingFileMakesTheFileAndKeepsTheLinks) {
  test::TempDir tmp;
  fs::create_directories(tmp / "data");
  fs::create_directories(tmp / "dotfiles" / "quor");
  // Two hops: data/settings.json leads to dotfiles/current.json, whose "quor/settings.json" is
  // read against dotfiles. The file therefore belongs at dotfiles/quor/settings.json, which
  // doesn't exist yet.
  fs::create_symlink("../dotfiles/current.json", tmp / "data" / "settings.json");
  fs::create_symlink("quor/settings.json", tmp / "dotfiles" / "current.json");

  SettingsFile store(tmp / "data");
  // A link to a missing file isn't an error: get succeeds and reports no value.
  EXPECT_FALSE(store.get("other").value().has_value());
  ASSERT_TRUE(store.set("onboarding_completed", true).has_value());
  ASSERT_TRUE(store.save().has_value());

  EXPECT_TRUE(fs::is_symlink(tmp / "data" / "settings.json"));
  EXPECT_TRUE(fs::is_symlink(tmp / "dotfiles" / "current.json"));
  auto doc = json::parse(read_file(tmp / "dotfiles" / "quor" / "settings.json").value()).value();
  EXPECT_EQ(doc.value["onboarding_completed"], true);
}

TEST(SettingsFileTest, PositionCountsLinesAndBytes) {
  EXPECT_EQ(position_in("", 0).line, 1u);
  auto p = position_in("ab\ncd\nef", 6);
  EXPECT_EQ(p.line, 3u);
  EXPECT_EQ(p.column, 1u);
  p = position_in("ab\ncd", 100);  // past the end: the end
  EXPECT_EQ(p.line, 2u);
  // The offset is cut back to the length of 5. Two bytes follow the newline, so the end is column
  // 3.
  EXPECT_EQ(p.column, 3u);
}

// Reading a named pipe waits for a writer that never comes, and a device
// such as /dev/zero never ends: a settings path that names no regular file is
// a file that cannot be used, found without opening it, and never written.
TEST(SettingsFileTest, APathThatIsNoRegularFileCannotBeUsedAndIsNeverReplaced) {
  struct Case {
    const char* what;
    // Creates the object under test at the settings path it is given.
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file but a named pipe"},
      {"a link to a named pipe",
       [](const fs::path& p) {
         // The pipe sits beside the link, so the relative target "pipe" resolves in the same
         // folder. The entry count at the end of the loop allows for it.
         ASSERT_EQ(::mkfifo((p.parent_path() / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", p);
       },
       "not a regular file but a named pipe"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file but a device"},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "not a regular file but a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    const fs::path file = tmp / "settings.json";
    c.make(file);
    // A fatal assertion inside make ends only that function, so the test has to stop here itself
    // when the set-up failed.
    if (HasFatalFailure()) return;
    // status follows links, so for the two link cases this is the type of what they lead to.
    const auto type_before = fs::status(file).type();
    SettingsFile store(tmp.path());
    auto opened = store.open();
    ASSERT_FALSE(opened.has_value());
    auto failure = store.failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, c.reason);
    // Nothing was parsed, so there is no position to give.
    EXPECT_FALSE(failure->at.has_value());
    EXPECT_NE(opened.error().what().find(file.string()), std::string::npos) << opened.error().what();
    EXPECT_EQ(store.set("onboarding_completed", true).error(), opened.error());
    EXPECT_EQ(store.save().error(), opened.error());
    // The path is looked at again, and as nothing has changed the refusal is the same.
    auto again = store.reopen();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), opened.error());
    EXPECT_EQ(fs::status(file).type(), type_before);
    // No temporary file may be left behind. Only the case that made a pipe beside its link has two
    // entries; the others have one.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()),
              fs::exists(tmp / "pipe") ? 2 : 1);
  }
}

TEST(SettingsFileTest, UnreadableFileIsAnErrorAndIsNotOverwritten) {
  test::TempDir tmp;
  fs::create_directories(tmp / "settings.json");  // a folder where the file should be
  SettingsFile store(tmp.path());
  EXPECT_FALSE(store.open().has_value());
  // get fails here too and doesn't report an absent value, so a caller can't take an unusable file
  // for a first run.
  EXPECT_FALSE(store.get("zod_config").has_value());
  EXPECT_FALSE(store.save().has_value());
  EXPECT_TRUE(fs::is_directory(tmp / "settings.json"));
}

}  // namespace
}  // namespace quor
