/*
 * Checks how ZodConfig goes to and from JSON: the defaults and key order it writes, and which
 * input it reads, fills in or refuses. Text cases go through read(), which parses and then hands
 * the value to from_value; other cases build a json::Value in memory and skip the parser. Many
 * tests compare whole records with ==, so a change in a field the test does not name still shows.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "storage/zod_config.h"

namespace quor {
namespace {

// A parse failure is recorded but does not stop the test; the caller goes on with a default
// json::Value.
json::Value parse_value(std::string_view text) {
  auto doc = json::parse(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().what());
  return doc ? doc->value : json::Value();
}

// Bad JSON and a refused record both come back as a failed Result. The parser's duplicates are
// passed along with the value, which the in-memory calls to from_value do without.
Result<ZodConfig> read(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  return ZodConfig::from_value(doc->value, &doc->duplicates);
}

TEST(ZodConfigTest, DefaultsMatchTheTable) {
  ZodConfig d = ZodConfig::default_config();
  EXPECT_EQ(d.llm_base_url, "https://api.groq.com/openai/v1");
  EXPECT_EQ(d.llm_base_url.size(), 30u);
  // Compares the bits of the float nearest to 0.7, so not even a neighbouring float passes.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(d.capsule_opacity), 0x3F333333u);
  EXPECT_EQ(d.currency, "\xE2\x82\xBD");
  EXPECT_FALSE(d.is_supporter);
  EXPECT_TRUE(d.output_mode_migrated);
  EXPECT_EQ(d.max_recording_seconds, 900u);
}

TEST(ZodConfigTest, JsonTextOfDefaultsHasAllKeysInOrder) {
  std::string text = ZodConfig::default_config().to_json();
  size_t last = 0;
  for (std::string_view key : ZodConfig::kFields) {
    size_t at = text.find(fmt::format("\"{}\":", key));
    ASSERT_NE(at, std::string::npos) << key;
    // Strictly greater works for the first key too: the opening brace takes position 0, so the key
    // is found at 1 or later.
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // The float is written in its own short form; widened to double first, it would print as
  // 0.699999988...
  EXPECT_NE(text.find("\"capsule_opacity\":0.7,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"hourly_rate\":0.0,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"currency\":\"\xE2\x82\xBD\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"stt_api_key\":\"\""), std::string::npos);
  EXPECT_NE(text.find("\"llm_api_key\":\"\""), std::string::npos);
  // The loop finds missing keys but not extra ones; the count catches those.
  EXPECT_EQ(parse_value(text).size(), 26u);
}

TEST(ZodConfigTest, ValueWidensOpacityAndRoundTrips) {
  ZodConfig c;
  c.capsule_opacity = 0.3f;
  c.hourly_rate = 12.5;
  c.hotkey = "Alt+Ü";
  json::Value v = c.to_value();
  // 0.3f widens to about 0.30000001, so comparing with the double 0.3 would fail.
  EXPECT_DOUBLE_EQ(v["capsule_opacity"].get<double>(), static_cast<double>(0.3f));
  EXPECT_EQ(ZodConfig::from_value(v).value(), c);
  EXPECT_EQ(read(c.to_json()).value(), c);
  EXPECT_EQ(read(json::to_text(ZodConfig{}.to_value())).value(), ZodConfig{});
}

TEST(ZodConfigTest, AbsentFieldsTakeDefaultsButMigrationFlagReadsFalse) {
  ZodConfig expected;
  // The one field whose value when absent differs from its default, which is true.
  expected.output_mode_migrated = false;
  EXPECT_EQ(read("{}").value(), expected);
  EXPECT_EQ(read(R"({"output_mode_migrated":true})").value(), ZodConfig{});
  // Unknown keys are skipped whatever they hold, and names are case-sensitive: if HOTKEY matched
  // hotkey, its number would fail the record.
  EXPECT_EQ(read(R"({"output_mode_migrated":true,"priority":[1,{"x":null}],"HOTKEY":5})").value(), ZodConfig{});

  // An array is read by position, and the fields past its end count as absent, so the flag is
  // false here too.
  ZodConfig from_array = expected;
  from_array.stt_provider = "openai-whisper";
  EXPECT_EQ(read(R"(["openai-whisper"])").value(), from_array);
}

TEST(ZodConfigTest, PageDefaultsWithout24KeysReadWithBothFlagsFalse) {
  json::Value v = ZodConfig{}.to_value();
  v.erase("is_supporter");
  v.erase("output_mode_migrated");
  ASSERT_EQ(v.size(), 24u);
  auto c = ZodConfig::from_value(v).value();
  EXPECT_FALSE(c.is_supporter);
  EXPECT_FALSE(c.output_mode_migrated);
}

TEST(ZodConfigTest, NumbersAreReadByTheirKind) {
  auto c = read(R"({"hourly_rate":25,"capsule_opacity":1,"max_recording_seconds":4294967295})").value();
  EXPECT_EQ(c.hourly_rate, 25.0);
  EXPECT_EQ(c.capsule_opacity, 1.0f);
  EXPECT_EQ(c.max_recording_seconds, 4294967295u);
  // The widened decimal form of 0.7f narrows back to the same float.
  EXPECT_EQ(read(R"({"capsule_opacity":0.699999988079071})")->capsule_opacity, 0.7f);
  EXPECT_EQ(read(R"({"hourly_rate":-3.5,"capsule_opacity":7})")->hourly_rate, -3.5);  // no range enforced
}

TEST(ZodConfigTest, WrongMembersFailTheWholeRecord) {
  // One bad member refuses the record, with no fallback to its default. The kind counts as well as
  // the value: 900.0 is whole but not an integer, and 4294967296 is one past the 32-bit maximum.
  const char* cases[] = {
      R"({"hotkey":null})",
      R"({"max_recording_seconds":30.5})",
      R"({"max_recording_seconds":-1})",
      R"({"max_recording_seconds":4294967296})",
      R"({"max_recording_seconds":900.0})",
      R"({"polish_enabled":1})",
      R"({"polish_enabled":"true"})",
      R"({"capsule_opacity":"0.5"})",
      R"({"capsule_opacity":1e39})",  // finite double, infinite float
      R"({"hourly_rate":1e400})",
      R"({"hourly_rate":null})",
      R"({"currency":["x"]})",
      R"({"hotkey":"A","hotkey":"B"})",
      R"([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27])",
      "null",
      R"("settings")",
      "42",
      "true",
  };
  for (const char* text : cases) EXPECT_FALSE(read(text).has_value()) << text;
}

TEST(ZodConfigTest, NonFiniteNumbersAreNeverWrittenAsNull) {
  ZodConfig c;
  c.capsule_opacity = std::numeric_limits<float>::quiet_NaN();
  c.hourly_rate = std::numeric_limits<double>::infinity();
  std::string text = c.to_json();
  // A null here would make the saved record unreadable, since null is refused for a number; the
  // defaults are written instead.
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  auto back = read(text).value();
  EXPECT_EQ(back.capsule_opacity, 0.7f);
  EXPECT_EQ(back.hourly_rate, 0.0);
  EXPECT_TRUE(ZodConfig::from_value(c.to_value()).has_value());
  // A value built in memory with NaN in it is refused, not taken.
  json::Value v = ZodConfig{}.to_value();
  // Set after to_value, which would have replaced it.
  v["hourly_rate"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ZodConfig::from_value(v).has_value());
}

TEST(ZodConfigTest, ReadingOverABaseKeepsAbsentFields) {
  ZodConfig base;
  base.output_mode = "keyboard";
  base.output_mode_migrated = true;
  base.is_supporter = true;
  base.hotkey = "Alt+X";
  json::Value page = ZodConfig{}.to_value();
  page.erase("is_supporter");
  page.erase("output_mode_migrated");
  page.erase("hotkey");
  page["theme"] = "dark";
  auto c = ZodConfig::from_value_over(page, base).value();
  // Absent here means the base's value, so the flag stays true where from_value would read false.
  EXPECT_TRUE(c.output_mode_migrated);
  EXPECT_TRUE(c.is_supporter);
  EXPECT_EQ(c.hotkey, "Alt+X");
  EXPECT_EQ(c.theme, "dark");
  page["output_mode_migrated"] = false;
  EXPECT_FALSE(ZodConfig::from_value_over(page, base)->output_mode_migrated);
  // Null is not the same as absent: it fails the record instead of keeping the base's hotkey.
  page["hotkey"] = nullptr;
  EXPECT_FALSE(ZodConfig::from_value_over(page, base).has_value());
}

}  // namespace
}  // namespace quor
