/*
 * Checks the path from a shared resource folder to parsed model defaults: a locator's roots are
 * searched in order, the file is read and parsed, and a holder keeps the outcome of its first
 * attempt. A failed load comes back as an empty result plus a warning that tells which step
 * failed. Most of the disk tests build their own folders under a temporary directory, while the
 * shipped file is checked for its real contents and for being found by the program's own search.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/paths.h"
#include "shared_config/default_models.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

// A document without the optional members, and with the temperature given as an integer. The
// load-once test also writes it to disk, where the language "de" shows that the file was really
// read.
constexpr const char* kMinimal = R"({
  "stt": {"model": "w", "endpoint": "https://stt", "default_language": "de"},
  "cleanup_llm": {"model": "m", "endpoint": "https://x/chat/completions", "temperature": 1, "max_tokens": 4096}
})";

TEST(DefaultModelsTest, ShippedFileParses) {
  // The root lies in the source tree, so a change to the shipped model or endpoint must be
  // repeated in the expectations below.
  auto locator = ResourceLocator({std::filesystem::path(QUOR_SOURCE_DIR) / "resources" / "shared"});
  auto text = read_file(*resolve_shared_resource(locator, kDefaultModelsResource));
  ASSERT_TRUE(text.has_value());
  auto models = parse_default_models(*text);
  ASSERT_TRUE(models.has_value()) << models.error().what();
  EXPECT_EQ(models->cleanup_llm.model, "openai/gpt-oss-120b");
  EXPECT_EQ(models->cleanup_llm.endpoint, "https://api.groq.com/openai/v1/chat/completions");
}

TEST(DefaultModelsTest, OptionalMembersTakeTheirAbsentValues) {
  auto m = parse_default_models(kMinimal);
  ASSERT_TRUE(m.has_value()) << m.error().what();
  EXPECT_EQ(m->stt.min_audio_seconds, 0.5);
  EXPECT_TRUE(m->cleanup_llm.fallback_models.empty());
  EXPECT_FALSE(m->cleanup_llm.fallback_model.has_value());
  EXPECT_FALSE(m->command_mode_llm.has_value());
  EXPECT_EQ(m->cleanup_llm.temperature, 1.0);
  EXPECT_EQ(m->cleanup_llm.max_tokens, 4096u);

  // A record may also be given as an array in member order: here the third stt value is the
  // language and the fourth the minimum audio length. Null counts as absent for an optional
  // member, and an unknown member such as "extra" is skipped.
  auto with_nulls = parse_default_models(R"({"stt":["w","e","en",0.25],
    "cleanup_llm":{"model":"m","fallback_models":["a","b"],"fallback_model":null,"endpoint":"e","temperature":0.2,"max_tokens":1},
    "command_mode_llm":null,"extra":{"anything":[1,2]}})");
  ASSERT_TRUE(with_nulls.has_value()) << with_nulls.error().what();
  EXPECT_EQ(with_nulls->stt.default_language, "en");
  EXPECT_EQ(with_nulls->stt.min_audio_seconds, 0.25);
  EXPECT_EQ(with_nulls->cleanup_llm.fallback_models, (std::vector<std::string>{"a", "b"}));
}

TEST(DefaultModelsTest, BrokenFilesFailWithTheReadersText) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // 4096.0 is refused although its value is whole, because max_tokens takes only integers. The
  // array form of stt needs exactly four elements, so both two and five fail.
  const Case cases[] = {
      {R"({"stt":{"model":"w","endpoint":"e","default_language":"d"},
          "cleanup_llm":{"model":"m","endpoint":"e","max_tokens":1}})",
       "missing field `temperature`"},
      {R"({"stt":{"model":"w","endpoint":"e","default_language":"d"},
          "cleanup_llm":{"model":"m","endpoint":"e","temperature":0}})",
       "missing field `max_tokens`"},
      {R"({"stt":{"model":"w","endpoint":"e","default_language":"d"},
          "cleanup_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":4096.0}})",
       "invalid type"},
      {R"({"stt":{"model":"w","endpoint":"e","default_language":"d"},
          "cleanup_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":1},
          "command_mode_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":-1}})",
       "-1"},
      {R"({"stt":{"model":"w","endpoint":"e","default_language":"d","model":"x"},
          "cleanup_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":1}})",
       "duplicate field `model`"},
      {R"({"stt":["w","e"],"cleanup_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":1}})",
       "invalid length 2, expected struct SttDefaults with 4 elements"},
      {R"({"stt":["w","e","d",0.5,1]})", "invalid length 5"},
      {R"({"cleanup_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":1}})", "missing field `stt`"},
      {R"({"stt":{"model":"w","endpoint":"e","default_language":"d"},
          "cleanup_llm":{"model":"m","endpoint":"e","temperature":0,"max_tokens":1,"fallback_models":[null]}})",
       "invalid type: null"},
      {"{} x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto m = parse_default_models(c.text);
    ASSERT_FALSE(m.has_value()) << c.text;
    // The expected part is searched as a substring, so the cases with an empty part check only
    // that parsing fails.
    EXPECT_NE(m.error().what().find(c.error_part), std::string::npos) << m.error().what();
  }
}

TEST(DefaultModelsTest, ResolverPicksTheFirstExistingRootAndAppendsNamesUnchanged) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "b" / "resources" / "shared");
  // Root "a" is never created, so the search has to pass over it to "b".
  ResourceLocator locator({dir / "a" / "resources" / "shared", dir / "b" / "resources" / "shared"});
  auto p = resolve_shared_resource(locator, "config/groq_models.json");
  ASSERT_TRUE(p.has_value());
  // Only the root has to exist: the named file is not there, yet its path is returned.
  EXPECT_EQ(p->string(), (dir / "b" / "resources" / "shared").string() + "/config/groq_models.json");
  EXPECT_FALSE(resolve_shared_resource(ResourceLocator({dir / "none"}), "x").has_value());
  // The program's own candidates find the shipped file from the build tree.
  auto own = resolve_shared_resource(ResourceLocator::for_this_program(), kDefaultModelsResource);
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(std::filesystem::exists(*own));
}

TEST(DefaultModelsTest, LoadsOnceAndWarnsOnceWithTheWholeChain) {
  test::TempDir dir;
  test::LogCapture logs;
  std::filesystem::create_directories(dir / "shared");
  // The root exists but holds no file, so the failure comes from the read step and not from the
  // search.
  DefaultModelsOnce once(ResourceLocator({dir / "shared"}));
  std::vector<std::thread> threads;
  // Four threads ask at once, so the single warning expected below also shows that concurrent
  // first calls share one attempt.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { EXPECT_FALSE(once.get().has_value()); });
  for (auto& t : threads) t.join();
  // Writing the file afterwards changes nothing in this run.
  std::filesystem::create_directories(dir / "shared" / "config");
  ASSERT_TRUE(write_file_atomic(dir / "shared" / "config" / "groq_models.json", kMinimal).has_value());
  EXPECT_FALSE(once.get().has_value());
  auto lines = logs.matching("default model config unavailable, falling back to in-code defaults: read ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("groq_models.json: "), std::string::npos) << lines[0];

  // A new holder has no remembered failure, so it picks up the file written above.
  DefaultModelsOnce fresh(ResourceLocator({dir / "shared"}));
  ASSERT_TRUE(fresh.get().has_value());
  EXPECT_EQ(fresh.get()->stt.default_language, "de");
}

TEST(DefaultModelsTest, MissingRootAndUnparsableFileWarn) {
  test::TempDir dir;
  test::LogCapture logs;
  EXPECT_FALSE(load_default_models(ResourceLocator({dir / "missing"})).has_value());
  EXPECT_TRUE(logs.contains("falling back to in-code defaults: groq_models.json not found in app resources"));
  std::filesystem::create_directories(dir / "config");
  // The text stops after the colon, so the file is found and read and only the parse fails.
  ASSERT_TRUE(write_file_atomic(dir / "config" / "groq_models.json", "{\"stt\":").has_value());
  EXPECT_FALSE(load_default_models(ResourceLocator({dir.path()})).has_value());
  EXPECT_TRUE(logs.contains("falling back to in-code defaults: parse " +
                            (dir / "config" / "groq_models.json").string() + ": "));
}

}  // namespace
}  // namespace quor
