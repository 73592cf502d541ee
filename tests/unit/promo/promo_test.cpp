/*
 * Tests the promo feature from its pure rules up to the full request, using a local HTTP server
 * and a temporary folder. The central path is promo_items_for: it judges the cache file by age,
 * downloads the manifest and its pictures when needed, writes a new cache and returns the items
 * that suit the place and language. The later fixture builds on the logging one and adds a server,
 * a folder and a clock the tests can move. Many checks compare request counts before and after a
 * call, because the server's record keeps growing within a test.
 */
#include "promo/promo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor::promo {
namespace {

using test::HttpTestServer;
using test::ReceivedRequest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The first bytes of each kind of picture, padded to a few dozen bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, 'p');
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(24, 'j');
const std::string kGif = "GIF89a" + std::string(20, 'g');
// The header contains NUL bytes, so the length of 16 has to be given; without it the string would
// end after the \x10. The same form is used for the other binary signatures.
const std::string kWebp = std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + std::string(20, 'w');

// The defaults pass the selection rules for the dashboard in any language, so a test that changes
// one attribute knows that this attribute caused the result.
PromoItem make_item(std::string id, std::vector<std::string> placement = {"dashboard"}, std::string lang = "any") {
  return PromoItem{std::move(id),         "card", std::move(placement), std::move(lang), "T", "D", "Go",
                   "https://x.example/a", true,   std::nullopt,         std::nullopt};
}

// A manifest as the maker publishes it.
std::string manifest_json(const std::vector<PromoItem>& items) {
  nlohmann::ordered_json j = PromoManifest{1, "", items};
  return j.dump();
}

// Keeps the order of the views, so comparing with an expected list also checks the order in which
// items are returned.
std::vector<std::string> ids(const std::vector<PromoItemView>& views) {
  std::vector<std::string> out;
  for (const auto& v : views) out.push_back(v.id);
  return out;
}

// Counts requests whatever the answer was, so failed attempts are included and retries become
// visible.
std::size_t count_path(const std::vector<ReceivedRequest>& reqs, const std::string& path) {
  return static_cast<std::size_t>(
      std::count_if(reqs.begin(), reqs.end(), [&](const ReceivedRequest& r) { return r.path == path; }));
}

// ---------------------------------------------------------------- pure rules

TEST(PromoAssetUrl, OnlyPlainPathsUnderPromo) {
  struct Case {
    const char* path;
    bool accepted;
  };
  // Two dots in a row are refused anywhere, even inside a file name such as a..b.webp. The percent
  // sign is refused too, so an encoded ".." needs no decoding to be caught. The prefix is compared
  // with its case, but an extension in capitals is fine.
  const Case cases[] = {
      {"/promo/a.webp", true},
      {"/promo/", true},
      {"/promo/sub/x-1_2.PNG", true},
      {"/promo/../x", false},
      {"/promo/a/../../x", false},
      {"/promo/a..b.webp", false},
      {"/Promo/a.webp", false},
      {"promo/a.webp", false},
      {"https://cdn.example/promo/a.webp", false},
      {"/promo/a b.webp", false},
      {"/promo/%2e%2e/x", false},
      {"/promo/a.webp?x=1", false},
      {"/promo/a.webp#f", false},
      {"/promo/a\\b", false},
      {"/promo/\xC3\xA4.webp", false},
      {"/promo@evil.example/x", false},
      {"/prom", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto url = asset_url("https://site.example", c.path);
    EXPECT_EQ(url.has_value(), c.accepted);
    if (url) {
      EXPECT_EQ(*url, std::string("https://site.example") + c.path);
    }
  }
}

TEST(PromoTrackedLink, QueryGoesBeforeTheFragmentWithTheIdEncoded) {
  struct Case {
    const char* url;
    const char* id;
    const char* link;
  };
  // The link is divided at the first "#" and the separator depends on the part before it. In
  // "a?q=1#part?x" that part already has a query, so "&" is used and the fragment is put back
  // untouched. In the id, letters, digits and ~._- stay as they are; other characters are encoded
  // byte by byte in UTF-8, so é becomes %C3%A9.
  const Case cases[] = {
      {"https://x.example/?x=1", "a1", "https://x.example/?x=1&from=quordive&p=a1"},
      {"https://x.example/a", "a1", "https://x.example/a?from=quordive&p=a1"},
      {"https://x.example/a#top", "a1", "https://x.example/a?from=quordive&p=a1#top"},
      {"https://x.example/a?q=1#part?x", "a1", "https://x.example/a?q=1&from=quordive&p=a1#part?x"},
      {"https://x.example/a#", "a1", "https://x.example/a?from=quordive&p=a1#"},
      {"https://x.example/", "a b&c=d/#é~._-", "https://x.example/?from=quordive&p=a%20b%26c%3Dd%2F%23%C3%A9~._-"},
      {"https://x.example/", "", "https://x.example/?from=quordive&p="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    PromoItem item = make_item(c.id);
    item.url = c.url;
    EXPECT_EQ(tracked_link(item), c.link);
  }
}

TEST(PromoPictures, LabelledByTheirBytesOrDropped) {
  struct Case {
    std::string bytes;
    const char* type;  // nullptr: dropped
  };
  // RIFF is a container shared with other media, so the format name at offset 8 decides: WEBP is
  // kept and WAVE dropped. Four bytes of the eight-byte PNG signature are not enough. SVG and HTML
  // are text without a picture signature and are dropped.
  const Case cases[] = {
      {kPng, "image/png"},
      {kJpeg, "image/jpeg"},
      {"GIF87a" + std::string(10, 'x'), "image/gif"},
      {kGif, "image/gif"},
      {kWebp, "image/webp"},
      {std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), nullptr},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", nullptr},
      {"<html>", nullptr},
      {std::string("\x89PNG", 4), nullptr},
      {"RIFF", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 8));
    auto url = to_data_url(c.bytes);
    if (!c.type) {
      EXPECT_FALSE(url);
      continue;
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, std::string("data:") + c.type + ";base64," + base64_encode(c.bytes));
  }
}

TEST(PromoPictures, Base64IsTheStandardAlphabetWithPadding) {
  // One byte left over gives two padding signs, two give one, and a full group of three gives
  // none. The bytes FB FF FE split into the six-bit values 62, 63, 63, 62, which are "+//+" here;
  // the URL variant of the alphabet would use "-" and "_".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xFE", 3), "+//+"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << out;
}

TEST(PromoSelection, PlacementLanguageStateAndScheme) {
  // Ids repeat the attribute under test, including its case, so a failing comparison names the
  // rule that went wrong.
  PromoItem en = make_item("en", {"dashboard"}, "en");
  PromoItem en_caps = make_item("EN", {"dashboard"}, "EN");
  PromoItem en_us = make_item("en-US", {"dashboard"}, "en-US");
  PromoItem any = make_item("any", {"onboarding", "dashboard"});
  // The word "any" is special only in lower case. In capitals it is treated as a language name,
  // and no case below selects this item.
  PromoItem any_caps = make_item("ANY", {"dashboard"}, "ANY");
  PromoItem ru = make_item("ru", {"dashboard"}, "RU");
  PromoItem pt = make_item("pt", {"dashboard"}, "pt");
  PromoItem off = make_item("off");
  off.enabled = false;
  PromoItem http = make_item("http");
  http.url = "http://x.example/";
  PromoItem https_caps = make_item("HTTPS");
  https_caps.url = "HTTPS://x.example/";
  PromoItem nowhere = make_item("nowhere", {});
  const PromoManifest m{1, "", {en, en_caps, en_us, any, any_caps, ru, pt, off, http, https_caps, nowhere}};

  struct Case {
    const char* placement;
    const char* ui_language;
    std::vector<std::string> ids;
  };
  // The interface language is cut at "-" or "_" and compared without regard to case: "RU_ru"
  // becomes "ru" and matches the item marked "RU". The item's own language is not cut, so "en-US"
  // on an item is not matched even by an interface set to "en-US". Placement names must match
  // exactly, and results keep the manifest's order.
  const Case cases[] = {
      {"dashboard", "en-US", {"en", "EN", "any"}},
      {"dashboard", "en", {"en", "EN", "any"}},
      {"dashboard", "ru", {"any", "ru"}},
      {"dashboard", "RU_ru", {"any", "ru"}},
      {"dashboard", "pt_BR", {"any", "pt"}},
      {"dashboard", "", {"any"}},
      {"onboarding", "en", {"any"}},
      {"Dashboard", "en", {}},
      {"", "en", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.placement) + " / " + c.ui_language);
    std::vector<std::string> got;
    for (const auto& item : select_promo_items(m, c.placement, c.ui_language)) got.push_back(item.id);
    EXPECT_EQ(got, c.ids);
  }
}

TEST(PromoAssets, DistinctPathsInFirstAppearanceOrder) {
  PromoItem a = make_item("a");
  a.icon = "/promo/i.webp";
  a.image = "/promo/m.webp";
  PromoItem b = make_item("b");
  b.enabled = false;  // disabled items' pictures are collected too
  b.icon = "/promo/m.webp";
  b.image = "/promo/z.webp";
  PromoItem c = make_item("c");
  c.image = "/promo/i.webp";
  const std::vector<PromoItem> items{a, b, c};
  // Item a gives i and m; b repeats m and adds z; c repeats i. Keeping the first appearance of
  // each leaves i, m, z, so a shared picture is downloaded once.
  EXPECT_THAT(collect_asset_paths(items), ElementsAre("/promo/i.webp", "/promo/m.webp", "/promo/z.webp"));

  // Only the icon has stored data. The image path must then vanish from the view instead of being
  // passed on as a bare path, while the link gets its tracking parameters in the same step.
  const std::map<std::string, std::string> assets{{"/promo/i.webp", "data:image/png;base64,AA"}};
  const PromoItemView view = PromoItemView::from_item(a, assets);
  EXPECT_EQ(view.icon, "data:image/png;base64,AA");
  EXPECT_EQ(view.image, std::nullopt);
  EXPECT_EQ(view.url, "https://x.example/a?from=quordive&p=a");
}

// ---------------------------------------------------------------- downloads

class PromoNet : public ::testing::Test {
 protected:
  // A failed refresh and a failed first attempt show up only in the log, partly at DEBUG, so the
  // tests that look for those lines need this level.
  void SetUp() override { log::init({log::parse_directives("quor_varnu::promo=debug"), std::nullopt, false}); }
  void TearDown() override { log::init({{}, std::nullopt, false}); }
};

TEST_F(PromoNet, CeilingsHoldWithAndWithoutAStatedLength) {
  HttpTestServer server;
  const std::size_t ceiling = 1000;
  // set_content states the length in a header, so the ceiling can be applied before the body is
  // read.
  auto stated = [](std::size_t n) {
    return [n](const ReceivedRequest&, httplib::Response& res) { res.set_content(std::string(n, 'a'), "text/plain"); };
  };
  auto unstated = [](std::size_t n) {
    return [n](const ReceivedRequest&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [n](size_t, httplib::DataSink& sink) {
        // The body goes out in two parts so that the limit is crossed only by their sum: 1001
        // bytes are sent as 501 and 500, each well under the ceiling of 1000.
        const std::string half((n + 1) / 2, 'b');
        sink.write(half.data(), half.size());
        sink.write(half.data(), n - half.size());
        sink.done();
        return true;
      });
    };
  };
  server.route("GET", "/exact", stated(ceiling));
  server.route("GET", "/over", stated(ceiling + 1));
  server.route("GET", "/exact-chunked", unstated(ceiling));
  server.route("GET", "/over-chunked", unstated(ceiling + 1));
  server.route("GET", "/empty", stated(0));
  server.route("GET", "/gone", [](auto&, httplib::Response& res) { res.status = 410; });

  struct Case {
    const char* path;
    std::size_t bytes;  // when it succeeds
    const char* error;  // part of the error text; nullptr: success
  };
  // The ceiling itself is allowed and one byte more is not. The two error texts tell the ways
  // apart: one quotes the length the server promised, the other the bytes counted as they arrived.
  // Any status here other than success is an error as well, and "/missing" has no route, which
  // gives the 404.
  const Case cases[] = {
      {"/exact", ceiling, nullptr},
      {"/exact-chunked", ceiling, nullptr},
      {"/empty", 0, nullptr},
      {"/over", 0, "/over обещает 1001 байт при потолке 1000"},
      {"/over-chunked", 0, "/over-chunked прислал 1001 байт при потолке 1000"},
      {"/gone", 0, "/gone ответил 410 Gone"},
      {"/missing", 0, "/missing ответил 404 Not Found"},
  };
  net::HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto body = fetch_capped(client, server.url(c.path), ceiling);
    if (!c.error) {
      ASSERT_TRUE(body) << body.error().what();
      EXPECT_EQ(body->size(), c.bytes);
    } else {
      ASSERT_FALSE(body);
      EXPECT_THAT(body.error().what(), HasSubstr(c.error));
    }
  }
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.has_header("Authorization"));
  }
}

TEST_F(PromoNet, AnEndlessBodyIsCutOffAtTheCeiling) {
  HttpTestServer server;
  // Atomic because the server's thread adds to it while the test's thread reads it.
  std::atomic<std::size_t> produced{0};
  server.route("GET", "/endless", [&](auto&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      const std::string chunk(64 * 1024, 'x');
      while (produced < (std::size_t{1} << 30)) {  // 1 GiB unless the reader goes away
        // A failed write means the reader has gone away. Returning false ends the response here,
        // so the loop does not run on towards its full gigabyte.
        if (!sink.write(chunk.data(), chunk.size())) return false;
        produced += chunk.size();
      }
      sink.done();
      return true;
    });
  });
  net::HttpClient client;
  auto body = fetch_capped(client, server.url("/endless"), PROMO_MANIFEST_MAX_BYTES);
  ASSERT_FALSE(body);
  EXPECT_THAT(body.error().what(), HasSubstr("при потолке 32768"));
  // What the server managed to write before the connection closed: socket
  // buffers, not the body.
  EXPECT_LT(produced.load(), std::size_t{64} << 20);
}

TEST_F(PromoNet, ADownloadIsTriedTwiceAtMost) {
  HttpTestServer server;
  std::atomic<int> calls{0};
  server.route("GET", "/flaky", [&](auto&, httplib::Response& res) {
    // The first request gets a 503 and later ones succeed, so the download works only if it is
    // tried again.
    if (calls++ == 0) {
      res.status = 503;
    } else {
      res.set_content("ok", "text/plain");
    }
  });
  server.route("GET", "/down", [](auto&, httplib::Response& res) { res.status = 500; });
  test::LogCapture logs;
  net::HttpClient client;

  auto flaky = fetch_capped_with_retry(client, server.url("/flaky"), 100);
  ASSERT_TRUE(flaky) << flaky.error().what();
  EXPECT_EQ(*flaky, "ok");
  // The overall call succeeded, so the log is the only place where the first failure can still be
  // seen.
  EXPECT_TRUE(logs.contains("promo: первая попытка " + server.url("/flaky") + " не удалась: " + server.url("/flaky") +
                            " ответил 503 Service Unavailable"));

  auto down = fetch_capped_with_retry(client, server.url("/down"), 100);
  ASSERT_FALSE(down);
  // After both attempts fail, the caller receives the plain download error, without the text about
  // a first attempt that the log carries.
  EXPECT_EQ(down.error().what(), server.url("/down") + " ответил 500 Internal Server Error");
  EXPECT_EQ(count_path(server.requests(), "/flaky"), 2u);
  EXPECT_EQ(count_path(server.requests(), "/down"), 2u);
}

// ---------------------------------------------------------------- the cache

class PromoFlow : public PromoNet {
 protected:
  static constexpr std::int64_t kNow = 1'700'000'000;

  PromoRequest request(std::string placement = "dashboard") {
    PromoRequest r;
    r.placement = std::move(placement);
    r.ui_language = "en";
    r.cache_path = cache_path();
    r.source.origin = server.url();
    r.source.fetch.timeout = std::chrono::seconds(10);
    // The clock reads the fixture's member at the time of the call, so a test moves time forward
    // by assigning to now, even for a request built earlier.
    r.now = [this] { return now; };
    return r;
  }
  // The "data" folder is not created by the fixture; writing the cache has to create it.
  std::filesystem::path cache_path() const { return dir / "data" / "promo-cache.json"; }

  void write_cache(std::int64_t fetched_at, const std::vector<PromoItem>& items,
                   std::map<std::string, std::string> assets = {}) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // continue without the cache it expects.
    ASSERT_TRUE(write_promo_cache(cache_path(), PromoCache{fetched_at, PromoManifest{1, "", items}, assets}));
  }
  void serve_manifest(const std::vector<PromoItem>& items) {
    const std::string body = manifest_json(items);
    server.route("GET", "/promo.json",
                 [body](auto&, httplib::Response& res) { res.set_content(body, "application/json"); });
  }
  // Uses the same path as serve_manifest: the freshness test calls the two in turn on one server,
  // so the latest registration has to be the one that answers.
  void fail_manifest() {
    server.route("GET", "/promo.json", [](auto&, httplib::Response& res) { res.status = 500; });
  }
  void serve_picture(const std::string& path, const std::string& bytes) {
    // Declares image/webp whatever the bytes are. Tests that serve PNG, GIF or JPEG data this way
    // show that the label comes from the content and not from this header.
    server.route("GET", path, [bytes](auto&, httplib::Response& res) { res.set_content(bytes, "image/webp"); });
  }

  HttpTestServer server;
  test::TempDir dir;
  std::int64_t now = kNow;
};

TEST_F(PromoFlow, FreshnessAndFallbackByAge) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> fetched_at;  // none: no cache file
    bool server_up;
    std::vector<std::string> ids;
    bool asks;  // whether the manifest is requested
  };
  // Two limits apply to the age. Under 86400 seconds, one day, the cache answers without a
  // request; under 1209600, which is 14 times that, it serves only if the refresh fails. Both
  // limits are exclusive, so an age exactly equal to one is already too old. A time in the future
  // is never trusted, not even as a fallback, because its age would be negative.
  const Case cases[] = {
      {"just written", kNow, true, {"old"}, false},
      {"one second short of a day", kNow - 86399, true, {"old"}, false},
      {"a day old", kNow - 86400, true, {"new"}, true},
      {"a day old, site down", kNow - 86400, false, {"old"}, true},
      {"one second short of 14 days, site down", kNow - 1209599, false, {"old"}, true},
      {"14 days old, site down", kNow - 1209600, false, {}, true},
      {"written in the future", kNow + 1, true, {"new"}, true},
      {"written in the future, site down", kNow + 1, false, {}, true},
      {"fetched_at 0, site down", 0, false, {}, true},
      {"negative fetched_at, site down", -5, false, {}, true},
      {"no cache, site down", std::nullopt, false, {}, true},
      {"no cache", std::nullopt, true, {"new"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have refreshed the cache with "new"; without this removal the cases that
    // start with no file would find it.
    std::filesystem::remove_all(dir / "data");
    if (c.fetched_at) write_cache(*c.fetched_at, {make_item("old")});
    if (c.server_up) {
      serve_manifest({make_item("new")});
    } else {
      fail_manifest();
    }
    const std::size_t before = count_path(server.requests(), "/promo.json");

    EXPECT_EQ(ids(promo_items_for(request())), c.ids);
    const std::size_t asked = count_path(server.requests(), "/promo.json") - before;
    // A working site is asked once. A failing one is asked twice because the download is retried,
    // and a fresh cache leads to no request.
    EXPECT_EQ(asked, c.asks ? (c.server_up ? 1u : 2u) : 0u);
  }
}

TEST_F(PromoFlow, ARefreshWritesTheWholeCacheAtomically) {
  PromoItem a = make_item("a");
  a.icon = "/promo/i.webp";
  a.image = "/promo/shared.png";
  PromoItem b = make_item("b", {"onboarding"});  // another place: its pictures are cached all the same
  b.enabled = false;
  b.icon = "/promo/shared.png";
  b.image = "/promo/b.gif";
  serve_manifest({a, b});
  serve_picture("/promo/i.webp", kWebp);
  serve_picture("/promo/shared.png", kPng);
  serve_picture("/promo/b.gif", kGif);
  std::int64_t clock_calls = 0;
  PromoRequest req = request();
  req.now = [&] { return kNow + clock_calls++; };  // fetched_at is the time after the downloads

  const auto views = promo_items_for(req);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].id, "a");
  EXPECT_EQ(views[0].url, "https://x.example/a?from=quordive&p=a");
  EXPECT_EQ(views[0].icon, "data:image/webp;base64," + base64_encode(kWebp));
  EXPECT_EQ(views[0].image, "data:image/png;base64," + base64_encode(kPng));
  EXPECT_EQ(count_path(server.requests(), "/promo/shared.png"), 1u);
  EXPECT_EQ(count_path(server.requests(), "/promo/b.gif"), 1u);

  auto cache = read_promo_cache(cache_path());
  ASSERT_TRUE(cache);
  // The first clock reading, kNow, is used to judge the cache and the second stamps the new one.
  // Stamping with the first would give kNow here.
  EXPECT_EQ(cache->fetched_at, kNow + 1);
  EXPECT_EQ(cache->manifest.items, (std::vector<PromoItem>{a, b}));
  EXPECT_EQ(cache->assets.size(), 3u);
  EXPECT_EQ(cache->assets["/promo/b.gif"], "data:image/gif;base64," + base64_encode(kGif));
  // Only the cache itself in the folder: no temporary file left behind; and
  // it is the user's alone.
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir / "data")) files.push_back(e.path().filename());
  EXPECT_THAT(files, ElementsAre("promo-cache.json"));
  struct stat st {};
  ASSERT_EQ(::stat(cache_path().c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits for the
  // comparison.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Within the day the file answers alone.
  const std::size_t before = server.requests().size();
  // The cache was stamped kNow + 1, so it is 999 seconds old at this point, far below the limit of
  // a day.
  now = kNow + 1000;
  EXPECT_EQ(ids(promo_items_for(request())), (std::vector<std::string>{"a"}));
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(PromoFlow, PicturesThatFailAreLeftOut) {
  PromoItem a = make_item("a");
  a.icon = "/promo/page.webp";  // answers HTML
  a.image = "/promo/missing.webp";
  PromoItem b = make_item("b");
  b.icon = "/promo/../secret";
  b.image = "/promo/ok.jpg";
  serve_manifest({a, b});
  serve_picture("/promo/page.webp", "<html>not a picture</html>");
  serve_picture("/promo/ok.jpg", kJpeg);
  test::LogCapture logs;

  const auto views = promo_items_for(request());
  // Both items are still returned: a picture that cannot be had costs the item only that picture.
  ASSERT_EQ(ids(views), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(views[0].icon, std::nullopt);
  EXPECT_EQ(views[0].image, std::nullopt);
  EXPECT_EQ(views[1].icon, std::nullopt);
  EXPECT_EQ(views[1].image, "data:image/jpeg;base64," + base64_encode(kJpeg));

  const auto reqs = server.requests();
  // The 404 is a failed download and is tried again. The HTML page arrives properly and is turned
  // down only when its bytes are examined, so a second request would bring nothing new.
  EXPECT_EQ(count_path(reqs, "/promo/missing.webp"), 2u);
  EXPECT_EQ(count_path(reqs, "/promo/page.webp"), 1u);
  // The rejected path must be dropped before a request is made. A check on the result alone would
  // not show this, as a failed download leaves the icon empty too.
  for (const auto& r : reqs) EXPECT_THAT(r.path, ::testing::Not(HasSubstr("secret")));
  EXPECT_TRUE(logs.contains("WARN quor_varnu::promo: promo: путь картинки «/promo/../secret» отброшен"));
  EXPECT_TRUE(logs.contains("promo: картинка " + server.url("/promo/missing.webp") +
                            " не загрузилась: " + server.url("/promo/missing.webp") + " ответил 404 Not Found"));
  EXPECT_TRUE(logs.contains("promo: картинка " + server.url("/promo/page.webp") + " не загрузилась"));

  auto cache = read_promo_cache(cache_path());
  ASSERT_TRUE(cache);
  // Failed pictures are not stored in any form. As a fresh cache answers alone, they are not
  // requested again until the next refresh.
  EXPECT_EQ(cache->assets.size(), 1u);
}

TEST_F(PromoFlow, ManifestCeilingAndUnreadableManifest) {
  const std::string small = manifest_json({make_item("big")});
  // Blanks after the closing brace are valid JSON, so the padding brings the manifest to exactly
  // 32768 bytes without changing what it says.
  const std::string exact = small + std::string(PROMO_MANIFEST_MAX_BYTES - small.size(), ' ');
  std::string body = exact;
  // The handler refers to body instead of copying it, so the assignments below change what the
  // server sends next.
  server.route("GET", "/promo.json", [&](auto&, httplib::Response& res) { res.set_content(body, "application/json"); });
  test::LogCapture logs;

  EXPECT_EQ(ids(promo_items_for(request())), (std::vector<std::string>{"big"}));

  // One byte more fails both attempts; the day-old cache stands in.
  std::filesystem::remove_all(dir / "data");
  write_cache(kNow - 86400, {make_item("old")});
  body = exact + " ";
  std::size_t before = count_path(server.requests(), "/promo.json");
  EXPECT_EQ(ids(promo_items_for(request())), (std::vector<std::string>{"old"}));
  EXPECT_EQ(count_path(server.requests(), "/promo.json") - before, 2u);
  EXPECT_TRUE(logs.contains("DEBUG quor_varnu::promo: promo: обновление не удалось: " + server.url("/promo.json") +
                            " обещает 32769 байт при потолке 32768"));

  // A manifest that arrives but does not read is not fetched again.
  body = R"({"items":[{"id":"x"}]})";
  before = count_path(server.requests(), "/promo.json");
  // The failed refresh before this one left the cache file and its time alone. It is still a day
  // old, so the site is asked again and the old items can stand in once more.
  EXPECT_EQ(ids(promo_items_for(request())), (std::vector<std::string>{"old"}));
  EXPECT_EQ(count_path(server.requests(), "/promo.json") - before, 1u);
  EXPECT_TRUE(logs.contains("missing field `format`"));
}

TEST_F(PromoFlow, AnUnwritableCacheStillAnswers) {
  serve_manifest({make_item("a")});
  std::filesystem::create_directories(dir / "data");
  // An ordinary file now has the name that the cache's folder would need, so the folder cannot be
  // created. Unlike removed permissions, this also holds when the tests run as root.
  std::ofstream(dir / "data" / "promo-cache.json.d") << "x";
  PromoRequest req = request();
  req.cache_path = dir / "data" / "promo-cache.json.d" / "promo-cache.json";  // its folder is a file
  test::LogCapture logs;

  EXPECT_EQ(ids(promo_items_for(req)), (std::vector<std::string>{"a"}));
  // The downloaded items are returned although nothing could be stored; the single warning is the
  // only trace of the failed write.
  EXPECT_EQ(logs.matching("WARN quor_varnu::promo: promo: кэш не записался: ").size(), 1u);
}

TEST_F(PromoFlow, AnEmptyManifestIsCachedForTheDay) {
  serve_manifest({});
  EXPECT_TRUE(promo_items_for(request()).empty());
  // One second short of a day after the download, the last moment at which the cache still answers
  // without a request.
  now += 86399;
  EXPECT_TRUE(promo_items_for(request()).empty());
  // An empty list is a valid answer and not a sign of a missing cache. If it were taken for one,
  // the second call would have asked the site again.
  EXPECT_EQ(count_path(server.requests(), "/promo.json"), 1u);
}

TEST(PromoTls, OverHttpsWithVerification) {
  HttpTestServer server(/*tls=*/true);
  const std::string body = manifest_json({make_item("a")});
  server.route("GET", "/promo.json", [&](auto&, httplib::Response& res) { res.set_content(body, "application/json"); });
  test::TempDir dir;
  PromoRequest req;
  req.placement = "dashboard";
  req.ui_language = "ru";
  req.cache_path = dir / "promo-cache.json";
  req.source.origin = server.url();
  req.now = [] { return std::int64_t{1'700'000'000}; };

  // The test certificate is trusted by no system store: verification refuses it.
  EXPECT_TRUE(promo_items_for(req).empty());
  // The TLS handshake fails before any HTTP is sent, so the server has no request on record. The
  // failed refresh must not leave a cache file either, or the next call would take the empty
  // answer for a fresh one.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(req.cache_path));

  // Naming the test certificate as an authority is the only change to the request, so its success
  // shows that the earlier refusal came from certificate verification.
  req.client_options.ca_file = test::TestCertificate::get().cert_file;
  EXPECT_EQ(ids(promo_items_for(req)), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(std::filesystem::exists(req.cache_path));
}

}  // namespace
}  // namespace quor::promo
