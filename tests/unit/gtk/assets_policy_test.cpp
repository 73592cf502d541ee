/*
 * Checks the page assets built into the program and the rule for which addresses count as the
 * program's own. Assets are looked up by path and decompressed, and a damaged stream has to give
 * an error, not partial output.
 */
#include <gtest/gtest.h>

#include "platform/linux/gtk/assets.h"
#include "platform/linux/gtk/web_policy.h"

namespace quor::platform::gtk {
namespace {

TEST(EmbeddedPage, EveryFileDecompressesAndIndexIsServedForTheRoot) {
  auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  for (const auto& a : table) {
    auto body = brotli_decompress({a.data, a.size});
    ASSERT_TRUE(body) << a.path << ": " << body.error().what();
    EXPECT_FALSE(body->empty()) << a.path;
  }
  for (const char* path : {"/", "", "/index.html", "index.html"}) {
    const EmbeddedAsset* index = find_asset(table, path);
    ASSERT_NE(index, nullptr) << path;
    EXPECT_EQ(index->path, "index.html");
    EXPECT_EQ(index->mime, "text/html");
  }
  // Beyond the spellings above, paths are not cleaned up: "..", a trailing slash or a doubled
  // leading slash makes the lookup miss.
  for (const char* path : {"/missing.js", "/../index.html", "/index.html/", "//index.html"}) {
    EXPECT_EQ(find_asset(table, path), nullptr) << path;
  }
  auto icon = embedded_icon_png();
  ASSERT_GT(icon.size(), 8u);
  // A PNG file begins with the byte 0x89 and then the letters "PNG", so the "P" is at index 1.
  EXPECT_EQ(icon[1], 'P');  // PNG signature
}

TEST(EmbeddedPage, CorruptOrTruncatedStreamsFail) {
  const auto& index = *find_asset(embedded_assets(), "/");
  EXPECT_FALSE(brotli_decompress({index.data, index.size / 2}));
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  EXPECT_FALSE(brotli_decompress(garbage));
}

TEST(WebPolicy, OnlyTheProgramsOriginIsTrusted) {
  struct Case {
    const char* uri;
    bool ok;
  };
  const Case cases[] = {
      {"quor://app/index.html", true},
      {"quor://app/index.html#capsule", true},
      {"quor://app", true},
      {"quor://app?x", true},
      {"quor://app.evil.com/index.html", false},
      {"quor://app@evil.com/", false},
      {"quor://appx/", false},
      {"quor://other/index.html", false},
      {"https://app/index.html", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_uri(c.uri), c.ok) << c.uri;
}

}  // namespace
}  // namespace quor::platform::gtk
