#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "core/paths.h"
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
  ASSERT_TRUE(store.set("onboarding_completed", true).has_value());
  EXPECT_FALSE(fs::exists(tmp / "data"));
  ASSERT_TRUE(store.save().has_value());

  struct stat dir_st {}, file_st{};
  ASSERT_EQ(::stat((tmp / "data").c_str(), &dir_st), 0);
  ASSERT_EQ(::stat((tmp / "data" / "settings.json").c_str(), &file_st), 0);
  EXPECT_EQ(dir_st.st_mode & 0777, 0700u);
  EXPECT_EQ(file_st.st_mode & 0777, 0600u);

  SettingsFile again(tmp / "data");
  EXPECT_EQ(again.get("onboarding_completed").value(), json::Value(true));
}

TEST(SettingsFileTest, UsersOfOneStoreKeepEachOthersKeys) {
  test::TempDir tmp;
  ASSERT_TRUE(write_file_atomic(tmp / "settings.json", R"({"window_state":{"x":1},"other":"kept"})").has_value());
  SettingsFile store(tmp.path());
  // Two users writing their own keys from different threads, saving each time.
  std::thread shell([&] {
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
  EXPECT_EQ(doc.value["window_state"]["x"], 19);
  EXPECT_EQ(doc.value["zod_config"]["n"], 19);
  EXPECT_EQ(doc.value["other"], "kept");
}

TEST(SettingsFileTest, BrokenFileOpensEmptyAndStaysUntilTheNextSave) {
  const char* broken[] = {"{\"zod_config\": {", "[1,2]", "", "\xff\xfe{}", "null"};
  for (const char* text : broken) {
    test::TempDir tmp;
    ASSERT_TRUE(write_file_atomic(tmp / "settings.json", text).has_value());
    SettingsFile store(tmp.path());
    ASSERT_TRUE(store.open().has_value()) << text;
    EXPECT_FALSE(store.get("zod_config").value().has_value());
    EXPECT_EQ(read_file(tmp / "settings.json").value(), text);
    ASSERT_TRUE(store.set("zod_config", json::Value::object()).has_value());
    ASSERT_TRUE(store.save().has_value());
    EXPECT_TRUE(json::parse(read_file(tmp / "settings.json").value())->value.is_object());
  }
}

TEST(SettingsFileTest, UnreadableFileIsAnErrorAndIsNotOverwritten) {
  test::TempDir tmp;
  fs::create_directories(tmp / "settings.json");  // a folder where the file should be
  SettingsFile store(tmp.path());
  EXPECT_FALSE(store.open().has_value());
  EXPECT_FALSE(store.get("zod_config").has_value());
  EXPECT_FALSE(store.save().has_value());
  EXPECT_TRUE(fs::is_directory(tmp / "settings.json"));
}

}  // namespace
}  // namespace quor
