/*
 * Pins down the JSON format of the promo manifest, the cache that wraps it, and the item view
 * handed on for display. The parsing tests feed literal text and compare whole structs or parts of
 * the error message, covering defaults, number limits, duplicate keys and positional arrays. The
 * writing tests compare exact text, so key order and the treatment of absent pictures are part of
 * the contract. A cache must also survive being written and parsed again unchanged.
 */
#include "promo/promo_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quor {
namespace {

using ::testing::HasSubstr;

// An item with the six required keys and `extra` spliced in after them.
std::string item(std::string_view extra = "") {
  // The object is left open until the return so that extra members can be added; callers pass them
  // without a leading comma. Repeating one of the keys here is how the duplicate cases are built.
  std::string s =
      R"({"id":"p1","format":"card","title":"T","description":"D","action":"Go","url":"https://x.example/a")";
  if (!extra.empty()) s += "," + std::string(extra);
  return s + "}";
}
std::string manifest_with(const std::string& item_text) {
  return R"({"version":3,"items":[)" + item_text + "]}";
}

TEST(PromoManifest, AbsentFieldsTakeTheirDefaults) {
  auto empty = parse_promo_manifest("{}");
  ASSERT_TRUE(empty) << empty.error().what();
  EXPECT_EQ(*empty, PromoManifest{});

  // Keys the format does not know are skipped, even with nested values, so a newer manifest can
  // add some without becoming unreadable. A null icon counts as absent.
  auto m = parse_promo_manifest(manifest_with(item(R"("priority":7,"colour":{"r":[1,2]},"icon":null)")));
  ASSERT_TRUE(m) << m.error().what();
  EXPECT_EQ(m->version, 3u);
  EXPECT_EQ(m->updated, "");
  ASSERT_EQ(m->items.size(), 1u);
  const PromoItem& i = m->items[0];
  EXPECT_EQ(
      i, (PromoItem{"p1", "card", {}, "any", "T", "D", "Go", "https://x.example/a", true, std::nullopt, std::nullopt}));
}

TEST(PromoManifest, ReadsEveryField) {
  // The item's keys come in the reverse of the struct's order, because objects are read by name.
  // The version is 2^32 - 1, the largest that fits its 32 bits, and the blanks around the object
  // must be accepted.
  auto m = parse_promo_manifest(
      R"( {"updated":"2025-06 spring","version":4294967295,"items":[{"image":"/promo/b.webp","enabled":false,)"
      R"("icon":"/promo/a.webp","url":"https://x.example/?q=1","action":"Открыть","description":"Ü\n","title":"«T»",)"
      R"("lang":"ru","placement":["dashboard","onboarding"],"format":"line","id":"p2"}]} )");
  ASSERT_TRUE(m) << m.error().what();
  EXPECT_EQ(m->version, 4294967295u);
  EXPECT_EQ(m->updated, "2025-06 spring");
  ASSERT_EQ(m->items.size(), 1u);
  EXPECT_EQ(m->items[0], (PromoItem{"p2",
                                    "line",
                                    {"dashboard", "onboarding"},
                                    "ru",
                                    "«T»",
                                    "Ü\n",
                                    "Открыть",
                                    "https://x.example/?q=1",
                                    false,
                                    "/promo/a.webp",
                                    "/promo/b.webp"}));
}

// Every one of these makes the whole manifest unreadable.
TEST(PromoManifest, RejectsBadInput) {
  struct Case {
    std::string text;
    const char* error;  // a part of the error text
  };
  // A parser that recurses once per bracket could exhaust the stack on 100000 levels; the input
  // has to come back as an ordinary error instead.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Optional does not mean nullable: an absent lang or enabled takes its default, but an explicit
  // null is an error, unlike for icon. Repeated keys are refused rather than letting the last one
  // win. The version must be written as an integer, so 1.0 fails although it is whole, and
  // 4294967296 is one past the 32-bit limit.
  const Case cases[] = {
      {manifest_with(R"({"id":"p1","format":"card","title":"T","description":"D","action":"Go"})"),
       "missing field `url`"},
      {manifest_with(R"({"id":"p1","title":"T","description":"D","action":"Go","url":"u"})"), "missing field `format`"},
      {manifest_with(item(R"("enabled":null)")), "enabled"},
      {manifest_with(item(R"("enabled":true,"enabled":false)")), "duplicate field `enabled`"},
      {manifest_with(item(R"("enabled":"yes")")), "enabled"},
      {manifest_with(item(R"("lang":null)")), "lang"},
      {manifest_with(R"({"id":"p1","format":"card","title":5,"description":"D","action":"Go","url":"u"})"), "title"},
      {manifest_with(item(R"("title":"again")")), "duplicate field `title`"},
      {manifest_with(item(R"("placement":"dashboard")")), "placement"},
      {manifest_with(item(R"("placement":["dashboard",1])")), "placement"},
      {manifest_with(item(R"("icon":7)")), "icon"},
      {R"({"version":-1})", "version"},
      {R"({"version":4294967296})", "version"},
      {R"({"version":1.0})", "version"},
      {R"({"version":"1"})", "version"},
      {R"({"version":1e400})", ""},
      {R"({"version":1,"version":1})", "duplicate field `version`"},
      {R"({"items":{}})", "items"},
      {R"({"items":null})", "items"},
      {R"({"updated":"a)"
       "\xff"
       R"("})",
       ""},                             // invalid UTF-8
      {R"({"updated":"\ud800"})", ""},  // a lone surrogate escape
      {R"({"version":1} x)", ""},
      {R"({"version":1)", ""},
      {"", ""},
      {"null", "PromoManifest"},
      {R"("{}")", "PromoManifest"},
      {"[0,\"\",[],4]", "PromoManifest with 3 elements"},
      {deep, ""},
      {R"({"items":)" + std::string(5000, '[') + std::string(5000, ']') + "}", ""},
  };
  for (const auto& c : cases) {
    // The deeply nested text is 200000 characters long, so the trace shows only its beginning.
    SCOPED_TRACE(c.text.substr(0, 200));
    auto m = parse_promo_manifest(c.text);
    ASSERT_FALSE(m);
    // The message matters as well as the failure, since the promo code logs it when a refresh does
    // not succeed.
    EXPECT_FALSE(m.error().what().empty());
    EXPECT_THAT(m.error().what(), HasSubstr(c.error));
  }
}

// A manifest array holds version, updated and items in that order. Within an item, placement and
// lang have defaults but cannot be left out here, because only the position tells the fields
// apart.
TEST(PromoManifest, ArrayFormsAreReadInFieldOrder) {
  // Six required fields end at index 7; the rest take their defaults.
  auto m = parse_promo_manifest(R"([7, "u", [["p1","card",[],"en","T","D","Go","https://x"]]])");
  ASSERT_TRUE(m) << m.error().what();
  ASSERT_EQ(m->items.size(), 1u);
  EXPECT_EQ(m->items[0],
            (PromoItem{"p1", "card", {}, "en", "T", "D", "Go", "https://x", true, std::nullopt, std::nullopt}));

  // The message names the full count of 11 fields, although an array of eight would already be
  // accepted.
  auto short_item = parse_promo_manifest(R"({"items":[["p1","card"]]})");
  ASSERT_FALSE(short_item);
  EXPECT_THAT(short_item.error().what(), HasSubstr("invalid length 2, expected struct PromoItem with 11 elements"));

  // Eleven values fill the struct, so the twelfth is an error, whereas an unknown key in the
  // object form is ignored.
  auto long_item =
      parse_promo_manifest(R"({"items":[["p1","card",[],"en","T","D","Go","https://x",true,null,null,"extra"]]})");
  ASSERT_FALSE(long_item);
  EXPECT_THAT(long_item.error().what(), HasSubstr("invalid length 12"));
}

TEST(PromoCache, RequiredFieldsAndAssets) {
  // This is the lowest value of a signed 64-bit integer, so the whole negative range is readable.
  // Whether such a time is usable is decided later, when the cache's age is judged.
  auto no_assets = parse_promo_cache(R"({"fetched_at":-9223372036854775808,"manifest":{}})");
  ASSERT_TRUE(no_assets) << no_assets.error().what();
  EXPECT_EQ(no_assets->fetched_at, INT64_MIN);
  EXPECT_TRUE(no_assets->assets.empty());

  // Two elements are enough because only the trailing assets have a default; the one-element array
  // below stops before the manifest and fails.
  auto as_array = parse_promo_cache(R"([1700000000, {"version":2}])");
  ASSERT_TRUE(as_array) << as_array.error().what();
  EXPECT_EQ(as_array->manifest.version, 2u);

  struct Case {
    const char* text;
    const char* error;
  };
  // The time limit is tested one past the signed 64-bit maximum, and fractions are refused. An
  // error deep inside the manifest, such as an item without its format, makes the whole cache
  // unreadable. Assets must be an object whose values are strings.
  const Case cases[] = {
      {R"({"manifest":{}})", "missing field `fetched_at`"},
      {R"({"fetched_at":1})", "missing field `manifest`"},
      {R"([1])", "invalid length 1, expected struct PromoCache with 3 elements"},
      {R"({"fetched_at":9223372036854775808,"manifest":{}})", "fetched_at"},
      {R"({"fetched_at":1.5,"manifest":{}})", "fetched_at"},
      {R"({"fetched_at":1,"manifest":{},"assets":{"/promo/a.webp":1}})", "assets"},
      {R"({"fetched_at":1,"manifest":{},"assets":["data:"]})", "assets"},
      {R"({"fetched_at":1,"manifest":{"items":[{"id":"x"}]}})", "missing field `format`"},
      {R"({"fetched_at":1,"manifest":null})", "manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_promo_cache(c.text);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().what(), HasSubstr(c.error));
  }
}

TEST(PromoCache, WritesCompactTextThatReadsBackEqual) {
  // The two items cover both ends: one has no placements or pictures, the other sets every field
  // and includes quotes, a line break and non-ASCII text to exercise escaping.
  PromoItem bare{"p1", "line", {}, "any", "T", "D", "Go", "https://x", true, std::nullopt, std::nullopt};
  PromoItem full{"p2",
                 "card_image",
                 {"dashboard", "onboarding"},
                 "ru",
                 "Заголовок \"q\"",
                 "a\nb",
                 "Go",
                 "https://y",
                 false,
                 "/promo/i.webp",
                 "/promo/m.webp"};
  PromoCache cache{
      1700000000,
      PromoManifest{7, "spring", {bare, full}},
      {{"/promo/i.webp", "data:image/webp;base64,AAAA"}, {"/promo/m.webp", "data:image/webp;base64,BBBB"}}};

  auto text = cache.to_json();
  ASSERT_TRUE(text) << text.error().what();
  EXPECT_EQ(
      *text,
      R"({"fetched_at":1700000000,"manifest":{"version":7,"updated":"spring","items":[)"
      R"({"id":"p1","format":"line","placement":[],"lang":"any","title":"T","description":"D","action":"Go",)"
      R"("url":"https://x","enabled":true,"icon":null,"image":null},)"
      R"({"id":"p2","format":"card_image","placement":["dashboard","onboarding"],"lang":"ru",)"
      R"("title":"Заголовок \"q\"","description":"a\nb","action":"Go","url":"https://y","enabled":false,)"
      R"("icon":"/promo/i.webp","image":"/promo/m.webp"}]},)"
      R"("assets":{"/promo/i.webp":"data:image/webp;base64,AAAA","/promo/m.webp":"data:image/webp;base64,BBBB"}})");

  auto back = parse_promo_cache(*text);
  ASSERT_TRUE(back) << back.error().what();
  EXPECT_EQ(*back, cache);

  // Default values must still be written out: the reader requires fetched_at and manifest, so a
  // writer that left them out would produce a cache it could not read back.
  PromoCache empty{};
  auto empty_back = parse_promo_cache(*empty.to_json());
  ASSERT_TRUE(empty_back);
  EXPECT_EQ(*empty_back, empty);
}

TEST(PromoItemView, LeavesMissingPicturesOut) {
  PromoItemView none{"p1", "line", "T", "D", "Go", "https://x/?ref=p1", std::nullopt, std::nullopt};
  // The ordered JSON type keeps keys as they were inserted; the plain one would sort them by name
  // and the expected text would not match.
  EXPECT_EQ(nlohmann::ordered_json(none).dump(),
            R"({"id":"p1","format":"line","title":"T","description":"D","action":"Go","url":"https://x/?ref=p1"})");

  // Each picture is left out independently of the other. In the view with both, the icon comes
  // first in the text although it was assigned last.
  PromoItemView image_only = none;
  image_only.image = "data:image/webp;base64,BB";
  PromoItemView both = image_only;
  both.icon = "data:image/webp;base64,AA";
  std::vector<PromoItemView> views{image_only, both};
  EXPECT_EQ(nlohmann::ordered_json(views).dump(),
            R"([{"id":"p1","format":"line","title":"T","description":"D","action":"Go","url":"https://x/?ref=p1",)"
            R"("image":"data:image/webp;base64,BB"},)"
            R"({"id":"p1","format":"line","title":"T","description":"D","action":"Go","url":"https://x/?ref=p1",)"
            R"("icon":"data:image/webp;base64,AA","image":"data:image/webp;base64,BB"}])");
}

}  // namespace
}  // namespace quor
