#pragma once
// Promotions: downloading the maker's manifest and its pictures, the cache
// file "promo-cache.json", and choosing the items one page place shows.
//
// Every download goes through one HttpClient per refresh, with a byte ceiling
// that is enforced while the body arrives (a body without a stated length is
// cut off as soon as it passes the ceiling) and a per-request time-out. A
// refresh tries each download at most twice.
//
// Pictures reach the page as data URLs labelled by what their bytes are (PNG,
// JPEG, GIF or WebP); anything else is dropped, so the page never receives a
// remote address or a mislabelled body.
//
// Thread safety: every function here works on its arguments only and may be
// called from any thread. Nothing serialises two refreshes: each writes the
// whole cache file atomically, so the file always holds one complete cache.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "net/http_client.h"
#include "promo/promo_format.h"
#include "runtime/cancel_token.h"

namespace quor::promo {

// Where the manifest lies below the maker's site, and where its pictures must.
inline constexpr std::string_view kManifestPath = "/promo.json";
inline constexpr std::string_view kAssetPrefix = "/promo/";

inline constexpr std::int64_t PROMO_CACHE_TTL_SECS = 86400;
inline constexpr std::int64_t PROMO_STALE_LIMIT_SECS = 1209600;  // 14 days
inline constexpr std::size_t PROMO_MANIFEST_MAX_BYTES = 32768;
inline constexpr std::size_t PROMO_ASSET_MAX_BYTES = 131072;
inline constexpr std::chrono::milliseconds kFetchTimeout{5000};

inline constexpr std::string_view kCacheFileName = "promo-cache.json";
inline constexpr std::string_view kTrackingQuery = "from=quordive&p=";
inline constexpr std::string_view kAnyLanguage = "any";
inline constexpr std::string_view kLinkScheme = "https://";

// Unix seconds (UTC); injectable so tests can age a cache by hand.
using UnixClock = std::function<std::int64_t()>;
// The system clock in whole Unix seconds.
[[nodiscard]] std::int64_t system_unix_now();

// The cache in the file, or nothing when the file is missing, unreadable, not
// UTF-8 or not a valid PromoCache.
[[nodiscard]] std::optional<PromoCache> read_promo_cache(const std::filesystem::path& path);

// Writes the cache as compact JSON over the whole file: the parent folder is
// created when missing, and the text goes through a temporary file renamed
// over the old one, so a crash or a second writer never leaves half a file.
[[nodiscard]] Status write_promo_cache(const std::filesystem::path& path, const PromoCache& cache);

// How one download may run: its time-out, and a token that stops it (the
// program shutting down).
struct FetchOptions {
  std::chrono::milliseconds timeout = kFetchTimeout;
  std::optional<CancelToken> cancel;
};

// One GET of `address` with a time-out, answering at most `ceiling` bytes of
// body. Fails with the client's text, with "{address} ответил {status}" for a
// status outside 200..299, with "{address} обещает {n} байт при потолке {c}"
// when the stated length is larger than the ceiling, and with
// "{address} прислал {n} байт при потолке {c}" when the body passes the
// ceiling (it is not read further).
[[nodiscard]] Result<std::string> fetch_capped(net::HttpClient& client, const std::string& address, std::size_t ceiling,
                                               const FetchOptions& options = {});

// fetch_capped, and once more at once when it fails (the first error is
// logged at DEBUG and dropped).
[[nodiscard]] Result<std::string> fetch_capped_with_retry(net::HttpClient& client, const std::string& address,
                                                          std::size_t ceiling, const FetchOptions& options = {});

// Where a refresh downloads from.
struct PromoSource {
  std::string origin;  // the maker's site: "https://host", no trailing slash
  FetchOptions fetch;
};

// Downloads the manifest (it must arrive and parse, or the refresh fails) and
// then every picture path of it, one after the other; a picture that is
// refused or fails is logged and left out. `fetched_at` is taken after the
// last download.
[[nodiscard]] Result<PromoCache> refresh_promo_cache(net::HttpClient& client, const PromoSource& source,
                                                     const UnixClock& now);

// The distinct icon and image paths of every item (enabled or not), in the
// order they first appear.
[[nodiscard]] std::vector<std::string> collect_asset_paths(std::span<const PromoItem> items);

// The download address of a picture path, or nothing when the path is
// refused: it must begin with "/promo/", hold only the characters
// A-Z a-z 0-9 . _ / - and have no ".." segment.
[[nodiscard]] std::optional<std::string> asset_url(std::string_view origin, std::string_view path);

// The picture's type by its first bytes: "image/png", "image/jpeg",
// "image/gif" or "image/webp"; nothing for any other bytes.
[[nodiscard]] std::optional<std::string_view> sniff_image_type(std::string_view bytes);

// "data:<type>;base64,<bytes in standard base64>", the type by
// sniff_image_type; nothing when the bytes are not one of those pictures.
[[nodiscard]] std::optional<std::string> to_data_url(std::string_view bytes);

// Standard base64 (RFC 4648 alphabet, "=" padding).
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// `ui_language` cut before its first "-" or "_" and lower-cased: "pt_BR"
// gives "pt", "en-US" gives "en".
[[nodiscard]] std::string language_key(std::string_view ui_language);

// Whether an item is offered at `placement` for the language key: enabled,
// the placement listed exactly, `lang` "any" or equal to the key when
// lower-cased, and an "https://" link.
[[nodiscard]] bool item_matches(const PromoItem& item, std::string_view placement, std::string_view lang_key);

// The first item at or after `pos` that matches, advancing `pos` past it;
// nullptr when none is left.
[[nodiscard]] const PromoItem* next_matching_item(std::span<const PromoItem> items, std::size_t& pos,
                                                  std::string_view placement, std::string_view lang_key);

// Copies of the items offered at `placement` for `ui_language`, in manifest
// order.
[[nodiscard]] std::vector<PromoItem> select_promo_items(const PromoManifest& manifest, std::string_view placement,
                                                        std::string_view ui_language);

// The item's link with "from=quordive&p=<id>" added to its query: "&" when
// the part before any "#fragment" already holds a "?", else "?"; the id is
// percent-encoded and the fragment stays at the end.
[[nodiscard]] std::string tracked_link(const PromoItem& item);

// The data URL stored for `path`, if both exist.
[[nodiscard]] std::optional<std::string> lookup_asset(const std::map<std::string, std::string>& assets,
                                                      const std::optional<std::string>& path);

// Inputs of one get_promo call.
struct PromoRequest {
  std::string placement;
  std::string ui_language;
  std::filesystem::path cache_path;
  PromoSource source;
  net::ClientOptions client_options;
  UnixClock now = system_unix_now;
};

// The views for one page place: from a cache younger than 24 hours without
// any request; otherwise from a refresh (written to the cache file), or,
// when the refresh fails, from a cache younger than 14 days; else nothing.
[[nodiscard]] std::vector<PromoItemView> promo_items_for(const PromoRequest& request);

}  // namespace quor::promo
