/*
 * Serves promotion items for a page place from a cache file, refreshing it over HTTP when it is
 * too old. promo_items_for() drives the rest: it reads the cache, checks its age, downloads the
 * manifest and pictures if needed, writes the new cache, then filters the items and builds the
 * views. Losing the manifest fails a refresh, while losing a picture only leaves that picture out.
 * Pictures are keyed by their manifest path from download to view, so that string must stay
 * unchanged on the way. No state is shared between calls except the cache file.
 */
#include "promo/promo.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "core/json_record.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/unicode.h"

namespace quor::promo {

namespace {

constexpr std::string_view kLog = "quor_varnu::promo";

// The body length the answer states, when it states one that reads as a
// plain decimal number.
std::optional<std::uint64_t> stated_length(const net::Response& response) {
  // A missing, empty, overflowing or partly numeric value such as "12 kB" all give nothing. The
  // ceiling then rests on the bytes counted during streaming.
  auto value = response.header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  const char* end = value->data() + value->size();
  auto [ptr, ec] = std::from_chars(value->data(), end, n);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

// Leaves out '%', '?', '#', ':' and '\', so a manifest path cannot bring an escape, a query or a
// fragment into the address.
bool allowed_path_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '/' || c == '-';
}

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: "a b" gives
// "a%20b", and the bytes D1 8F give "%D1%8F".
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (unreserved(c)) {
      out.push_back(c);
    } else {
      // Where char is signed, a byte from 0x80 up would be negative and index before kHex without
      // this cast.
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

// now - then, or nothing when the difference does not fit.
std::optional<std::int64_t> age_of(std::int64_t now, std::int64_t then) {
  std::int64_t age = 0;
  // The cached time can be any 64-bit number from a file, and plain signed subtraction that
  // overflows is undefined.
  if (__builtin_sub_overflow(now, then, &age)) return std::nullopt;
  return age;
}

// The limit itself is already too old: with a limit of 86400, an age of 86399 passes and 86400
// does not. A cache dated in the future has a negative age and is refused, so a clock set back
// cannot keep it alive.
bool younger_than(const PromoCache& cache, std::int64_t now, std::int64_t limit) {
  if (cache.fetched_at <= 0) return false;
  auto age = age_of(now, cache.fetched_at);
  return age && *age >= 0 && *age < limit;
}

}  // namespace

std::int64_t system_unix_now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::optional<PromoCache> read_promo_cache(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  auto cache = parse_promo_cache(*text);  // the parser refuses text that is not UTF-8
  if (!cache) return std::nullopt;
  return std::move(*cache);
}

Status write_promo_cache(const std::filesystem::path& path, const PromoCache& cache) {
  // The data folder is the user's alone; one made here is too.
  if (path.has_parent_path()) {
    // A bare file name has no parent and skips this step.
    if (auto made = create_private_dir(path.parent_path()); !made)
      return fail(fmt::format("cannot create {}: {}", path.parent_path().string(), made.error().what()));
  }
  auto text = cache.to_json();
  if (!text) return fail(text.error());
  return write_file_atomic(path, *text);
}

Result<std::string> fetch_capped(net::HttpClient& client, const std::string& address, std::size_t ceiling,
                                 const FetchOptions& options) {
  std::string body;
  std::size_t received = 0;
  bool over = false;
  // Streaming lets the ceiling hold while the body arrives: a body without a
  // stated length is dropped as soon as it passes the ceiling instead of
  // being read whole first.
  net::Request request = net::Request::get(address);
  request.timeout(options.timeout);
  if (options.cancel) request.cancel_token(*options.cancel);
  // Returning false asks the client to stop. The chunk that crosses the ceiling is counted but not
  // stored: with a ceiling of 32768 and 30000 bytes stored, a chunk of 4096 makes `received` 34096
  // and ends the download. A body of exactly the ceiling is accepted.
  auto response = client.send_streaming(request, [&](std::string_view chunk) {
    received += chunk.size();
    if (received > ceiling) {
      over = true;
      return false;
    }
    body.append(chunk);
    return true;
  });
  if (!response) return fail(response.error());
  if (!response->is_success()) return fail(fmt::format("{} ответил {}", address, response->status_text()));
  // Looked at only after streaming, and before `over`, so a body that breaks both rules is
  // reported with its stated length. `received` in the next message counts up to the crossing
  // chunk, not the whole body.
  if (auto stated = stated_length(*response); stated && *stated > ceiling)
    return fail(fmt::format("{} обещает {} байт при потолке {}", address, *stated, ceiling));
  if (over) return fail(fmt::format("{} прислал {} байт при потолке {}", address, received, ceiling));
  return body;
}

// Any failure is retried, including a bad status or an oversized body, and each attempt has its
// own time-out, so one address can cost two of them.
Result<std::string> fetch_capped_with_retry(net::HttpClient& client, const std::string& address, std::size_t ceiling,
                                            const FetchOptions& options) {
  auto first = fetch_capped(client, address, ceiling, options);
  if (first) return first;
  log::debug(kLog, "promo: первая попытка {} не удалась: {}", address, first.error().what());
  return fetch_capped(client, address, ceiling, options);
}

// With three distinct, acceptable picture paths a successful refresh makes between 4 and 8
// requests, as each download may be tried twice. The result counts as complete even without some
// pictures; once cached, a missing one is not asked for again until the next refresh.
Result<PromoCache> refresh_promo_cache(net::HttpClient& client, const PromoSource& source, const UnixClock& now) {
  auto bytes = fetch_capped_with_retry(client, source.origin + std::string(kManifestPath), PROMO_MANIFEST_MAX_BYTES,
                                       source.fetch);
  if (!bytes) return fail(bytes.error());
  auto manifest = parse_promo_manifest(*bytes);
  if (!manifest) return fail(manifest.error());

  std::map<std::string, std::string> assets;
  for (const std::string& path : collect_asset_paths(manifest->items)) {
    auto address = asset_url(source.origin, path);
    if (!address) {
      log::warn(kLog, "promo: путь картинки «{}» отброшен", path);
      continue;
    }
    auto image = fetch_capped_with_retry(client, *address, PROMO_ASSET_MAX_BYTES, source.fetch);
    if (!image) {
      log::warn(kLog, "promo: картинка {} не загрузилась: {}", *address, image.error().what());
      continue;
    }
    auto data_url = to_data_url(*image);
    if (!data_url) {
      log::warn(kLog, "promo: картинка {} не загрузилась: {}", *address, "это не PNG, JPEG, GIF или WebP");
      continue;
    }
    assets.emplace(path, std::move(*data_url));
  }
  return PromoCache{now(), std::move(*manifest), std::move(assets)};
}

std::vector<std::string> collect_asset_paths(std::span<const PromoItem> items) {
  std::vector<std::string> paths;
  auto take = [&](const std::optional<std::string>& p) {
    // A linear search instead of a set keeps the order of first appearance.
    if (p && std::find(paths.begin(), paths.end(), *p) == paths.end()) paths.push_back(*p);
  };
  for (const PromoItem& item : items) {
    take(item.icon);
    take(item.image);
  }
  return paths;
}

// The path already starts with "/", so it joins an origin without a trailing slash directly.
// "/promo/a.png" passes; "/promo/a%2Fb.png" fails on the '%', and "/img/a.png" on the prefix.
std::optional<std::string> asset_url(std::string_view origin, std::string_view path) {
  if (!path.starts_with(kAssetPrefix)) return std::nullopt;
  if (!std::all_of(path.begin(), path.end(), allowed_path_char)) return std::nullopt;
  // No ".." anywhere, so no ".." segment either: nothing climbs out of
  // "/promo/", whatever a server or proxy makes of dot segments.
  if (path.find("..") != std::string_view::npos) return std::nullopt;
  return std::string(origin) + std::string(path);
}

std::optional<std::string_view> sniff_image_type(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  // Bytes 4 to 7 of a RIFF file hold its size and vary, so they are skipped; the form name at byte
  // 8 tells WebP from other RIFF files such as WAV. The size test also keeps substr() within
  // range.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of 3 bytes gives 4 characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char stops sign extension, which would spill ones into the
  // neighbouring bytes of `v`.
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits and their characters become "=": "Ma" is 0x4D6100, read
    // as 19, 22, 4, giving "TWE="; "M" alone gives "TQ==".
    const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> to_data_url(std::string_view bytes) {
  auto type = sniff_image_type(bytes);
  if (!type) return std::nullopt;
  return fmt::format("data:{};base64,{}", *type, base64_encode(bytes));
}

// Without a separator find_first_of() returns npos and substr() keeps the whole text, so "de"
// stays "de".
std::string language_key(std::string_view ui_language) {
  return unicode::to_lower(ui_language.substr(0, ui_language.find_first_of("-_")));
}

bool item_matches(const PromoItem& item, std::string_view placement, std::string_view lang_key) {
  if (!item.enabled) return false;
  if (std::find(item.placement.begin(), item.placement.end(), placement) == item.placement.end()) return false;
  // item.lang is lower-cased but not cut at a separator: an item marked "pt-BR" becomes "pt-br"
  // and does not match the key "pt". "any" is compared before lower-casing, so it must be written
  // in lower case.
  if (item.lang != kAnyLanguage && unicode::to_lower(item.lang) != lang_key) return false;
  return item.url.starts_with(kLinkScheme);
}

// `pos` moves on before the test, so the next call resumes behind the returned item. If only items
// 0 and 2 of three match, the calls return item 0 with pos 1, item 2 with pos 3, then nullptr. The
// pointer refers into `items` and lives no longer than their storage.
const PromoItem* next_matching_item(std::span<const PromoItem> items, std::size_t& pos, std::string_view placement,
                                    std::string_view lang_key) {
  while (pos < items.size()) {
    const PromoItem& item = items[pos++];
    if (item_matches(item, placement, lang_key)) return &item;
  }
  return nullptr;
}

std::vector<PromoItem> select_promo_items(const PromoManifest& manifest, std::string_view placement,
                                          std::string_view ui_language) {
  const std::string key = language_key(ui_language);
  std::vector<PromoItem> out;
  std::size_t pos = 0;
  while (const PromoItem* item = next_matching_item(manifest.items, pos, placement, key)) out.push_back(*item);
  return out;
}

// A "?" inside the fragment does not count, because only the part before "#" is searched. For a
// link ending in "/x?l=1#top" and the id "a b", the result ends in
// "/x?l=1&from=quordive&p=a%20b#top".
std::string tracked_link(const PromoItem& item) {
  const std::string_view url = item.url;
  const auto hash = url.find('#');
  const std::string_view before = url.substr(0, hash);
  // substr(npos) would throw, so a link without "#" gets an empty fragment here.
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
  return fmt::format("{}{}{}{}{}", before, before.find('?') != std::string_view::npos ? "&" : "?", kTrackingQuery,
                     percent_encode(item.id), fragment);
}

std::optional<std::string> lookup_asset(const std::map<std::string, std::string>& assets,
                                        const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  auto it = assets.find(*path);
  if (it == assets.end()) return std::nullopt;
  return it->second;
}

// Both age checks use one clock reading; refresh_promo_cache() reads the clock again for the new
// cache. A 3-day-old cache (259200 seconds) causes a refresh and is used only if that fails; a
// 15-day-old one (1296000) is not used at all.
std::vector<PromoItemView> promo_items_for(const PromoRequest& request) {
  const std::int64_t now = request.now();
  const std::optional<PromoCache> old = read_promo_cache(request.cache_path);

  std::optional<PromoCache> working;
  if (old && younger_than(*old, now, PROMO_CACHE_TTL_SECS)) {
    working = old;
  } else {
    net::HttpClient client(request.client_options);
    auto fresh = refresh_promo_cache(client, request.source, request.now);
    if (fresh) {
      // A failed write costs only the saving: this call still shows the fresh items, and the next
      // one starts from the old file.
      if (auto written = write_promo_cache(request.cache_path, *fresh); !written)
        log::warn(kLog, "promo: кэш не записался: {}", written.error().what());
      working = std::move(*fresh);
    } else {
      log::debug(kLog, "promo: обновление не удалось: {}", fresh.error().what());
      // The file is left alone after a failed refresh, so the next call tries the download again.
      if (old && younger_than(*old, now, PROMO_STALE_LIMIT_SECS)) working = old;
    }
  }
  if (!working) return {};

  std::vector<PromoItemView> views;
  for (const PromoItem& item : select_promo_items(working->manifest, request.placement, request.ui_language))
    views.push_back(PromoItemView::from_item(item, working->assets));
  return views;
}

}  // namespace quor::promo

namespace quor {

// The values are given by position, so their order must follow PromoItemView. The page gets the
// tracked link in place of item.url, and a picture that was refused or failed to load becomes an
// empty optional while the item itself stays.
PromoItemView PromoItemView::from_item(const PromoItem& item, const std::map<std::string, std::string>& assets) {
  return PromoItemView{item.id,
                       item.format,
                       item.title,
                       item.description,
                       item.action,
                       promo::tracked_link(item),
                       promo::lookup_asset(assets, item.icon),
                       promo::lookup_asset(assets, item.image)};
}

}  // namespace quor
