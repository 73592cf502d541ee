/*
 * Tests the reading of JSON text into plain structs and the writing of records back to text. Each
 * sample struct names its fields and hands them to a RecordReader, and read_record parses the
 * text, accepts an object or an array, and returns the struct or an error that names the problem.
 * Other tests call the parser alone with malformed or very deep text. The last ones follow 32-bit
 * floats in both directions, where range and rounding matter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_record.h"

namespace quor::json {
namespace {

// A nested record. A null icon reads as nullopt, the same as a missing one, whereas a missing name
// is an error.
struct Inner {
  std::string name;
  std::optional<std::string> icon;
  static constexpr std::string_view kName = "Inner";
  static constexpr std::array<std::string_view, 2> kFields = {"name", "icon"};
  static void read_fields(RecordReader& r, Inner& o) { r.required("name", o.name).optional("icon", o.icon); }
};

// Mixes the kinds of field the reader handles. Just "stamp" is required; the others keep the
// defaults given here when the text leaves them out.
struct Outer {
  std::uint32_t version = 0;
  std::int64_t stamp = 0;
  std::vector<Inner> items;
  std::map<std::string, std::string> assets;
  bool enabled = true;
  static constexpr std::string_view kName = "Outer";
  // The names stand in the same order as the calls in read_fields. That order matters, because the
  // array form has no keys and gives each value by its position.
  static constexpr std::array<std::string_view, 5> kFields = {"version", "stamp", "items", "assets", "enabled"};
  static void read_fields(RecordReader& r, Outer& o) {
    r.optional("version", o.version)
        .required("stamp", o.stamp)
        .optional("items", o.items)
        .optional("assets", o.assets)
        .optional("enabled", o.enabled);
  }
};

TEST(JsonRecordTest, ReadsObjectsAndArraysAlike) {
  // The unknown keys "x" and "zzz" are skipped, and "enabled", which is absent, keeps its default
  // of true.
  auto a = read_record<Outer>(R"({"stamp":-5,"items":[{"name":"a","icon":null,"x":1}],"assets":{"k":"v"},"zzz":[]})");
  ASSERT_TRUE(a.has_value()) << a.error().what();
  EXPECT_EQ(a->stamp, -5);
  ASSERT_EQ(a->items.size(), 1u);
  EXPECT_FALSE(a->items[0].icon.has_value());
  EXPECT_EQ(a->assets.at("k"), "v");
  EXPECT_TRUE(a->enabled);

  // An array may stop early when the fields left out are optional: three of five elements are
  // enough here, since "stamp" is the second. The largest 64-bit value also shows that integers do
  // not pass through a double.
  auto b = read_record<Outer>(R"([7, 9223372036854775807, [["n","i"]]])");
  ASSERT_TRUE(b.has_value()) << b.error().what();
  EXPECT_EQ(b->version, 7u);
  EXPECT_EQ(b->stamp, INT64_MAX);
  EXPECT_EQ(b->items[0].icon, "i");
}

// Each text breaks one rule, and the message must contain the given part. The limits are tried one
// step outside: 4294967296 is 2^32, too large for the 32-bit version, and 9223372036854775808 is
// 2^63, too large for the signed stamp. A number written as a fraction or with an exponent is
// refused for an integer field even when its value is whole.
TEST(JsonRecordTest, RejectionsNameTheProblem) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"version":1})", "missing field `stamp`"},
      {R"({"stamp":1,"enabled":true,"enabled":false})", "duplicate field `enabled`"},
      {R"({"stamp":1,"items":[{"name":"a","name":"b"}]})", "duplicate field `name`"},
      {R"([1])", "invalid length 1, expected struct Outer with 5 elements"},
      {R"([1,2,[],{},true,6])", "invalid length 6"},
      {R"({"stamp":1,"version":4294967296})", "out of range"},
      {R"({"stamp":1,"version":-1})", "out of range"},
      {R"({"stamp":9223372036854775808})", "out of range"},
      {R"({"stamp":1.0})", "invalid type: floating point `1`"},
      {R"({"stamp":1e2})", "invalid type"},
      {R"({"stamp":1,"enabled":null})", "invalid type: null, expected a boolean"},
      {R"({"stamp":1,"assets":{"k":1}})", "invalid type"},
      {R"({"stamp":1,"assets":{"k":"a","k":"b"}})", "duplicate key `k`"},
      {R"({"stamp":1,"items":{}})", "expected a sequence"},
      {R"("x")", "expected struct Outer"},
  };
  for (const auto& c : cases) {
    auto r = read_record<Outer>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_NE(r.error().what().find(c.expected), std::string::npos) << c.text << " -> " << r.error().what();
  }
  // Text in every form is parsed, never taken as a JSON string value.
  const std::string text = R"({"stamp":3})";
  EXPECT_EQ(read_record<Outer>(text)->stamp, 3);
  EXPECT_EQ(read_record<Outer>(std::string_view(text))->stamp, 3);
  EXPECT_EQ(read_record<Outer>(text.c_str())->stamp, 3);
  // A repeated key that names no field is no error.
  EXPECT_TRUE(read_record<Outer>(R"({"stamp":1,"x":1,"x":{"y":2,"y":3}})").has_value());
}

// Every text must come back as an error, without a crash or a partial value.
TEST(JsonRecordTest, HostileTextFailsCleanly) {
  std::string deep(100000, '[');
  std::string deep_objects;
  for (int i = 0; i < 50000; ++i) deep_objects += "{\"a\":";
  // The texts with a NUL inside are built with an explicit length, because a plain literal would
  // be cut at the first NUL and test something else.
  const std::string cases[] = {
      deep,
      deep_objects,
      "[1e999]",
      "[-1e400]",
      "\"\xff\xfe\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",  // a surrogate encoded in UTF-8
      "{\"a\":1} trailing",
      "{\"a\":1",
      "",
      "NaN",
      "[Infinity]",
      std::string("{\"a\":\"\0\"}", 9),
      std::string("123\0", 4),  // a NUL is no white space, and ends nothing
      std::string("{\"a\":1}\0{\"b\":2}", 15),
  };
  for (const auto& text : cases) {
    auto doc = parse(text);
    // Just the start is printed, as the nested texts run to 100000 bytes and more.
    EXPECT_FALSE(doc.has_value()) << text.substr(0, 40);
  }
  // 100 levels of nesting are accepted and 129 are refused, so the limit lies between them.
  EXPECT_TRUE(parse(std::string(100, '[') + std::string(100, ']')).has_value());
  EXPECT_FALSE(parse(std::string(129, '[') + std::string(129, ']')).has_value());
  // Huge integers become fractions and never pass as integers.
  auto big = parse("123456789012345678901234567890");
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(big->value.is_number_float());
}

struct Level {
  float level = 0;
  static constexpr std::string_view kName = "Level";
  static constexpr std::array<std::string_view, 1> kFields = {"level"};
  static void read_fields(RecordReader& r, Level& o) { r.required("level", o.level); }
};

// Range is judged by what the number rounds to, not by comparing doubles. FLT_MAX is about
// 3.40282347e38, so its short text 3.4028235e38 is slightly larger as a double, yet rounds back to
// it and is accepted. 3.4028236e38 lies past the rounding midpoint and is refused.
TEST(JsonRecordTest, FloatsAreRangeCheckedBeforeTheyAreNarrowed) {
  struct Case {
    const char* text;
    std::optional<float> value;  // nullopt: out of range
  };
  const Case cases[] = {
      {R"({"level":0.7})", 0.7f},
      {R"({"level":3.4028235e38})", std::numeric_limits<float>::max()},  // FLT_MAX's own shortest text
      {R"({"level":-3.4028235e38})", std::numeric_limits<float>::lowest()},
      {R"({"level":1e-50})", 0.0f},  // too small for a float: zero, not an error
      {R"({"level":3.4028236e38})", std::nullopt},
      {R"({"level":1e39})", std::nullopt},
      {R"({"level":-1e300})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_record<Level>(c.text);
    if (c.value) {
      ASSERT_TRUE(r) << r.error().what();
      EXPECT_EQ(r->level, *c.value);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().what(),
                "invalid value: number out of range, expected a finite 32-bit float at `level` of Level");
    }
  }
}

// Fields come out in the order of the calls, not sorted by key. A NaN has no JSON form, so the
// fallback 1.5 is written, and the invalid byte 0xFF becomes U+FFFD. The float 0.7f is written as
// 0.7 and not with the extra digits of its double value.
TEST(JsonRecordTest, WriterKeepsOrderAndNeverWritesNull) {
  RecordWriter w;
  w.field("b", "x").field_f32("a", 0.7f, 0.f).field_f64("n", std::nan(""), 1.5).field("s", std::string("\xff"));
  std::string text = to_text(w.value());
  EXPECT_EQ(text, "{\"b\":\"x\",\"a\":0.7,\"n\":1.5,\"s\":\"\xEF\xBF\xBD\"}");
  // The short double must narrow back to exactly the same float, from values near the largest down
  // to 1e-45f, the smallest one above zero.
  for (float f : {0.7f, 0.1f, 1.0f / 3.0f, 3.4e38f, 1e-45f}) {
    EXPECT_EQ(static_cast<float>(shortest_f32_as_double(f)), f);
  }
}

}  // namespace
}  // namespace quor::json
