/*
 * Turns the promotion records into JSON and back. The parse functions pass the text to
 * json::read_record, and each read_fields names a record's keys and says which must be present.
 * Writing nests: the cache's to_json writes its manifest, which writes its items. Keys are spelled
 * separately for reading and writing, so a rename must change both, or a written cache no longer
 * reads back.
 */
#include "promo/promo_format.h"

namespace quor {

namespace {

// Yields an explicit null for an absent text, so the key stays in the written object.
json::OrderedValue optional_text(const std::optional<std::string>& v) {
  return v ? json::OrderedValue(*v) : json::OrderedValue(nullptr);
}

}  // namespace

std::string default_any() {
  return "any";
}

void PromoItem::read_fields(json::RecordReader& r, PromoItem& out) {
  r.required("id", out.id)
      .required("format", out.format)
      .optional("placement", out.placement)
      .optional("lang", out.lang)
      .required("title", out.title)
      .required("description", out.description)
      .required("action", out.action)
      .required("url", out.url)
      .optional("enabled", out.enabled)
      .optional("icon", out.icon)
      .optional("image", out.image);
}

void PromoManifest::read_fields(json::RecordReader& r, PromoManifest& out) {
  r.optional("version", out.version).optional("updated", out.updated).optional("items", out.items);
}

// A cache without "assets" still reads, but one without "fetched_at" fails.
void PromoCache::read_fields(json::RecordReader& r, PromoCache& out) {
  r.required("fetched_at", out.fetched_at).required("manifest", out.manifest).optional("assets", out.assets);
}

Result<PromoManifest> parse_promo_manifest(std::string_view bytes) {
  return json::read_record<PromoManifest>(bytes);
}

Result<PromoCache> parse_promo_cache(std::string_view text) {
  return json::read_record<PromoCache>(text);
}

void to_json(nlohmann::ordered_json& j, const PromoItem& item) {
  j = json::RecordWriter()
          .field("id", item.id)
          .field("format", item.format)
          .field("placement", item.placement)
          .field("lang", item.lang)
          .field("title", item.title)
          .field("description", item.description)
          .field("action", item.action)
          .field("url", item.url)
          .field("enabled", item.enabled)
          .field("icon", optional_text(item.icon))
          .field("image", optional_text(item.image))
          .value();
}

void to_json(nlohmann::ordered_json& j, const PromoManifest& manifest) {
  j = json::RecordWriter()
          .field("version", manifest.version)
          .field("updated", manifest.updated)
          .field("items", manifest.items)
          .value();
}

void to_json(nlohmann::ordered_json& j, const PromoCache& cache) {
  j = json::RecordWriter()
          .field("fetched_at", cache.fetched_at)
          .field("manifest", cache.manifest)
          .field("assets", cache.assets)
          .value();
}

void to_json(nlohmann::ordered_json& j, const PromoItemView& view) {
  json::RecordWriter w;
  w.field("id", view.id)
      .field("format", view.format)
      .field("title", view.title)
      .field("description", view.description)
      .field("action", view.action)
      .field("url", view.url);
  // Testing first keeps an absent picture from being written as null, unlike in PromoItem.
  if (view.icon) w.field("icon", *view.icon);
  if (view.image) w.field("image", *view.image);
  // Gives up the writer, so add fields before this line.
  j = std::move(w).value();
}

// An exception while building the tree or its text becomes a failed Result.
Result<std::string> PromoCache::to_json() const {
  try {
    // The conversion uses the free to_json for PromoCache, so this member does not call itself.
    return json::to_text(json::OrderedValue(*this));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace quor
