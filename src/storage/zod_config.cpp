#include "storage/zod_config.h"

#include <cmath>
#include <type_traits>

namespace quor {
namespace {

// kFields (which the record reader takes) names the fields of
// for_each_field, in the same order.
constexpr bool field_list_matches_kFields() {
  std::size_t i = 0;
  bool same = true;
  ZodConfig::for_each_field([&](std::string_view key) {
    same = same && i < ZodConfig::kFields.size() && ZodConfig::kFields[i] == key;
    ++i;
  });
  return same && i == ZodConfig::kFields.size();
}
static_assert(field_list_matches_kFields(), "ZodConfig::kFields and ZodConfig::for_each_field disagree");

json::OrderedValue to_ordered(const ZodConfig& c) {
  const ZodConfig defaults;
  json::RecordWriter w;
  ZodConfig::for_each_field(
      [&w](std::string_view key, const auto& value, const auto& fallback) {
        using T = std::decay_t<decltype(value)>;
        // A non-finite number (which no reader accepts) is written as the
        // field's default.
        if constexpr (std::is_same_v<T, float>) {
          w.field_f32(key, value, fallback);
        } else if constexpr (std::is_same_v<T, double>) {
          w.field_f64(key, value, fallback);
        } else {
          w.field(key, value);
        }
      },
      c, defaults);
  return std::move(w).value();
}

Result<ZodConfig> read_over(const json::Value& value, ZodConfig start, const json::Duplicates* duplicates) {
  json::RecordReader r(value, ZodConfig::kName, ZodConfig::kFields, duplicates);
  if (!r.ok()) return fail(r.status().error());
  ZodConfig::read_fields(r, start);
  if (!r.ok()) return fail(r.status().error());
  return start;
}

}  // namespace

std::string ZodConfig::to_json() const {
  return json::to_text(to_ordered(*this));
}

json::Value ZodConfig::to_value() const {
  // The widened float (0.699999988079071 for 0.7f) is what the value holds:
  // it reads back to the same single-precision number.
  json::Value v = json::to_plain(to_ordered(*this));
  v["capsule_opacity"] =
      static_cast<double>(std::isfinite(capsule_opacity) ? capsule_opacity : ZodConfig{}.capsule_opacity);
  return v;
}

void ZodConfig::read_fields(json::RecordReader& r, ZodConfig& c) {
  for_each_field([&r](std::string_view key, auto& field) { r.optional(key, field); }, c);
}

Result<ZodConfig> ZodConfig::from_value(const json::Value& value, const json::Duplicates* duplicates) {
  ZodConfig start;
  start.output_mode_migrated = false;  // absent means the migration has not run
  return read_over(value, std::move(start), duplicates);
}

Result<ZodConfig> ZodConfig::from_value_over(const json::Value& value, const ZodConfig& base,
                                             const json::Duplicates* duplicates) {
  return read_over(value, base, duplicates);
}

}  // namespace quor
