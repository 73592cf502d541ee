#pragma once
// The promotion records: the manifest the maker publishes ("/promo.json"),
// its items, the program's cache file "promo-cache.json", and the form in
// which one item reaches the page. Only their JSON forms live here; which
// items are offered, and when the manifest is fetched, is decided elsewhere.
//
// Reading follows the strict record rules of core/json_record.h: unknown keys
// skipped, a key twice in one object, a member of the wrong type or a missing
// required field fails the whole read, and only white space may follow.
//
// Thread safety: plain values and pure functions; any thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json_record.h"

namespace quor {

// The default of PromoItem::lang: the item is meant for every interface
// language.
std::string default_any();

struct PromoItem {
  std::string id;      // required; also the value of the link's tracking query
  std::string format;  // required: "card_image", "line", or anything else for a card
  std::vector<std::string> placement;
  std::string lang = default_any();
  std::string title;        // required
  std::string description;  // required
  std::string action;       // required
  std::string url;          // required
  bool enabled = true;
  std::optional<std::string> icon;   // asset path; null or absent means none
  std::optional<std::string> image;  // asset path; null or absent means none

  static constexpr std::string_view kName = "PromoItem";
  static constexpr std::array<std::string_view, 11> kFields = {
      "id", "format", "placement", "lang", "title", "description", "action", "url", "enabled", "icon", "image"};
  static void read_fields(json::RecordReader& r, PromoItem& out);

  friend bool operator==(const PromoItem&, const PromoItem&) = default;
};

struct PromoManifest {
  std::uint32_t version = 0;  // stored, never compared
  std::string updated;        // stored, never compared
  std::vector<PromoItem> items;

  static constexpr std::string_view kName = "PromoManifest";
  static constexpr std::array<std::string_view, 3> kFields = {"version", "updated", "items"};
  static void read_fields(json::RecordReader& r, PromoManifest& out);

  friend bool operator==(const PromoManifest&, const PromoManifest&) = default;
};

struct PromoCache {
  std::int64_t fetched_at = 0;  // required: Unix seconds (UTC) at the end of the refresh
  PromoManifest manifest;       // required: every item, enabled or not
  // Asset path (as written in an item's icon or image) to the picture as a
  // "data:image/<type>;base64," URL; only pictures that were downloaded.
  std::map<std::string, std::string> assets;

  static constexpr std::string_view kName = "PromoCache";
  static constexpr std::array<std::string_view, 3> kFields = {"fetched_at", "manifest", "assets"};
  static void read_fields(json::RecordReader& r, PromoCache& out);

  // The compact JSON text of "promo-cache.json".
  [[nodiscard]] Result<std::string> to_json() const;

  friend bool operator==(const PromoCache&, const PromoCache&) = default;
};

// One item as the page receives it. Written only.
struct PromoItemView {
  std::string id;
  std::string format;
  std::string title;
  std::string description;
  std::string action;
  std::string url;                   // with the tracking query
  std::optional<std::string> icon;   // data URL; the key is left out when absent
  std::optional<std::string> image;  // data URL; the key is left out when absent

  // The view of `item`: its link with the tracking query, its pictures looked
  // up in a cache's `assets` (absent when not there). Defined in promo.cpp.
  static PromoItemView from_item(const PromoItem& item, const std::map<std::string, std::string>& assets);

  friend bool operator==(const PromoItemView&, const PromoItemView&) = default;
};

// Reads the body of the manifest download.
[[nodiscard]] Result<PromoManifest> parse_promo_manifest(std::string_view bytes);
// Reads the text of "promo-cache.json".
[[nodiscard]] Result<PromoCache> parse_promo_cache(std::string_view text);

// JSON objects with the keys in field order (`ordered_json j = item;`, also
// for vectors). A PromoItem always has all eleven keys, null for a missing
// picture; a PromoItemView leaves a missing picture's key out.
void to_json(nlohmann::ordered_json& j, const PromoItem& item);
void to_json(nlohmann::ordered_json& j, const PromoManifest& manifest);
void to_json(nlohmann::ordered_json& j, const PromoCache& cache);
void to_json(nlohmann::ordered_json& j, const PromoItemView& view);

}  // namespace quor
