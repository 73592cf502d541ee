#pragma once
// Strict JSON records: one parser and one reader/writer pair that every record
// of the program (settings, window state, model defaults, promotions) goes
// through, so they all follow the same rules:
//
//  - a record is a JSON object whose keys are the field names; keys that name
//    no field are skipped whatever their value; a field given twice in one
//    object is an error ("duplicate field `x`");
//  - a JSON array is read like the object, its elements taken as the fields in
//    declaration order; more elements than fields is an error, and an array
//    that ends before a required field names its length and the record;
//  - a required field that is absent is an error ("missing field `x`"); an
//    optional one keeps the value the caller put there before reading;
//  - a member of the wrong JSON type fails the whole record; integers are kept
//    apart from fractions (4096.0 is not an integer) and range-checked;
//    non-finite numbers are never accepted.
//
// Parsing is hardened against hostile text: invalid UTF-8, nesting deeper
// than a limit, numbers too large for a double and trailing garbage are
// errors; no exception leaves this module.
//
// Thread safety: everything here works on its arguments only; any thread.

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"

namespace quor::json {

using Value = nlohmann::json;
using OrderedValue = nlohmann::ordered_json;

struct Document;

// Keys that occurred more than once in one object of a parsed text, by the
// object they occurred in. The in-memory Value keeps only the last of them, so
// this side table is how a record reader learns about the repetition.
class Duplicates {
 public:
  void add(const Value::object_t* object, std::string key) { keys_[object].insert(std::move(key)); }
  [[nodiscard]] bool has(const Value& object, std::string_view key) const;
  [[nodiscard]] bool empty() const { return keys_.empty(); }
  // Drops what is noted about `value` and every object inside it; called
  // before it is replaced or destroyed, since a later object may get the
  // same address.
  void forget(const Value& value);

 private:
  friend Document copy_document(const Value& value, const Duplicates& duplicates);
  // Notes for `to`, a copy of `from`, what `source` notes for `from`, object
  // by object.
  void copy_notes(const Duplicates& source, const Value& from, const Value& to);

  // The object_t of a Value lives on the heap and keeps its address when the
  // Value that owns it is moved, so it identifies the object for the whole
  // life of the parsed document.
  std::map<const Value::object_t*, std::set<std::string, std::less<>>> keys_;
};

struct Document {
  Value value;
  Duplicates duplicates;
  // Values replaced by a later occurrence of their key, kept alive so that no
  // object address noted in `duplicates` is reused by another object.
  std::vector<Value> shadowed;
};

// A deep copy of `value`, a part of a parsed document, with what
// `duplicates` (that document's) notes about its objects now noted about the
// copy's. The copy's objects keep their addresses when the Document is moved.
[[nodiscard]] Document copy_document(const Value& value, const Duplicates& duplicates);

struct ParseLimits {
  int max_depth = 128;  // nesting of arrays and objects
};

// Parses one JSON value followed by nothing but white space. When the text
// is refused for its syntax and `bytes_read` is given, it receives how many
// bytes the parser had read when it stopped: the last of them is where the
// error text's line and column point (one past the end for a cut-off text).
[[nodiscard]] Result<Document> parse(std::string_view text, ParseLimits limits = {}, std::size_t* bytes_read = nullptr);

// A short name of a value's JSON type in the reader's error texts
// ("null", "a string", "a boolean", "an integer", "a number", ...).
std::string describe(const Value& v);

class RecordReader;

// A record type: `kName` (for error texts), `kFields` (field names in
// declaration order) and `read_fields`, which reads every field through the
// reader. Fields not marked required keep the value the default-constructed
// record gives them.
template <class T>
concept JsonRecord = requires(RecordReader& r, T& t) {
  { T::kName } -> std::convertible_to<std::string_view>;
  { T::kFields.size() } -> std::convertible_to<std::size_t>;
  T::read_fields(r, t);
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};
}  // namespace detail

// Reads the fields of one record. Errors are sticky: after the first one every
// later call does nothing, and status() reports the first.
class RecordReader {
 public:
  // `fields` must outlive the reader. `duplicates` may be null (a value built
  // in memory cannot repeat a key).
  RecordReader(const Value& value, std::string_view record_name, std::span<const std::string_view> fields,
               const Duplicates* duplicates = nullptr);

  // Whether the field is present (for an array: within its length).
  [[nodiscard]] bool has(std::string_view key) const { return find(key) != nullptr; }

  // Reads the field into `out` when present; leaves `out` as it is when absent.
  template <class T>
  RecordReader& optional(std::string_view key, T& out) {
    if (!ok()) return *this;
    if (const Value* v = find(key)) decode_field(key, *v, out);
    return *this;
  }

  // Reads the field into `out`; absence is an error.
  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    if (!ok()) return *this;
    if (const Value* v = find(key)) {
      decode_field(key, *v, out);
    } else if (value_.is_array()) {
      fail_with(
          fmt::format("invalid length {}, expected struct {} with {} elements", value_.size(), name_, fields_.size()));
    } else {
      fail_with(fmt::format("missing field `{}`", key));
    }
    return *this;
  }

  [[nodiscard]] bool ok() const { return !error_; }
  [[nodiscard]] Status status() const {
    if (error_) return fail(*error_);
    return {};
  }
  // Records a failure found by the record's own rules.
  void fail_with(std::string message) {
    if (!error_) error_ = Error(std::move(message));
  }

 private:
  const Value* find(std::string_view key) const;

  template <class T>
  void decode_field(std::string_view key, const Value& v, T& out) {
    if (auto err = decode(v, out)) fail_with(fmt::format("{} at `{}` of {}", *err, key, name_));
  }

 public:
  // Decodes one JSON value into `out`; an error text on a mismatch. Exposed
  // for records whose fields need a rule of their own.
  template <class T>
  std::optional<std::string> decode(const Value& v, T& out) const {
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) return mismatch(v, "a string");
      out = v.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_boolean()) return mismatch(v, "a boolean");
      out = v.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
      return decode_integer(v, out);
    } else if constexpr (std::is_same_v<T, double>) {
      if (!v.is_number()) return mismatch(v, "a number");
      double d = v.get<double>();
      if (!std::isfinite(d)) return std::string("invalid value: non-finite number, expected a finite number");
      out = d;
    } else if constexpr (std::is_same_v<T, float>) {
      if (!v.is_number()) return mismatch(v, "a number");
      const double d = v.get<double>();
      // Checked before the conversion: converting a double beyond the float
      // range is undefined. Below this bound (FLT_MAX plus half its last
      // place) a double rounds to a finite float, so the shortest text of
      // FLT_MAX, 3.4028235e38, still reads.
      constexpr double kFloatBound = 0x1.ffffffp127;
      if (!std::isfinite(d) || std::fabs(d) >= kFloatBound)
        return std::string("invalid value: number out of range, expected a finite 32-bit float");
      out = static_cast<float>(d);
    } else if constexpr (detail::is_optional<T>::value) {
      if (v.is_null()) {
        out.reset();
        return std::nullopt;
      }
      typename T::value_type inner{};
      if (auto e = decode(v, inner)) return e;
      out = std::move(inner);
    } else if constexpr (detail::is_vector<T>::value) {
      if (!v.is_array()) return mismatch(v, "a sequence");
      T items;
      items.reserve(v.size());
      for (const Value& item : v) {
        typename T::value_type x{};
        if (auto e = decode(item, x)) return e;
        items.push_back(std::move(x));
      }
      out = std::move(items);
    } else if constexpr (detail::is_string_map<T>::value) {
      if (!v.is_object()) return mismatch(v, "a map");
      T items;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (duplicates_ && duplicates_->has(v, it.key())) return fmt::format("duplicate key `{}` in a map", it.key());
        typename T::mapped_type x{};
        if (auto e = decode(it.value(), x)) return e;
        items.emplace(it.key(), std::move(x));
      }
      out = std::move(items);
    } else if constexpr (JsonRecord<T>) {
      RecordReader nested(v, T::kName, T::kFields, duplicates_);
      if (!nested.ok()) return nested.error_->what();
      T record{};
      T::read_fields(nested, record);
      if (!nested.ok()) return nested.error_->what();
      out = std::move(record);
    } else {
      static_assert(sizeof(T) == 0, "no JSON decoding for this type");
    }
    return std::nullopt;
  }

 private:
  static std::string mismatch(const Value& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(v), expected);
  }

  template <class T>
  std::optional<std::string> decode_integer(const Value& v, T& out) const {
    constexpr std::string_view kind = std::is_signed_v<T> ? "a signed integer" : "an unsigned integer";
    if (!v.is_number_integer()) return mismatch(v, fmt::format("{} of {} bits", kind, sizeof(T) * 8));
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return fmt::format("invalid value: integer `{}`, out of range for {} bits", u, sizeof(T) * 8);
      out = static_cast<T>(u);
    } else {
      auto s = v.get<std::int64_t>();
      if (!std::in_range<T>(s))
        return fmt::format("invalid value: integer `{}`, out of range for {} bits", s, sizeof(T) * 8);
      out = static_cast<T>(s);
    }
    return std::nullopt;
  }

  const Value& value_;
  std::string_view name_;
  std::span<const std::string_view> fields_;
  const Duplicates* duplicates_;
  std::optional<Error> error_;
};

// Reads a whole record from a value, starting from the default-constructed
// record.
template <JsonRecord T>
[[nodiscard]] Result<T> read_record(const Value& value, const Duplicates* duplicates = nullptr) {
  RecordReader r(value, T::kName, T::kFields, duplicates);
  if (!r.ok()) return fail(r.status().error());
  T out{};
  T::read_fields(r, out);
  if (!r.ok()) return fail(r.status().error());
  return out;
}

// Parses text (one value, then only white space) and reads a whole record
// from it, repeated fields included in the checks.
template <JsonRecord T>
[[nodiscard]] Result<T> read_record(std::string_view text, ParseLimits limits = {}) {
  auto doc = parse(text, limits);
  if (!doc) return fail(doc.error());
  return read_record<T>(doc->value, &doc->duplicates);
}
// Text given as a literal or C string is text too, never a JSON string value.
template <JsonRecord T>
[[nodiscard]] Result<T> read_record(const char* text, ParseLimits limits = {}) {
  return read_record<T>(std::string_view(text), limits);
}
template <JsonRecord T>
[[nodiscard]] Result<T> read_record(const std::string& text, ParseLimits limits = {}) {
  return read_record<T>(std::string_view(text), limits);
}

// Builds a JSON object in field order. Numbers are written so that they read
// back to the same value; a non-finite number is never written (JSON has no
// form for it): the caller gives the value to write instead.
class RecordWriter {
 public:
  RecordWriter& field(std::string_view key, OrderedValue value) {
    object_[std::string(key)] = std::move(value);
    return *this;
  }
  // A 32-bit float as its shortest decimal form (0.7f is written as 0.7, not
  // 0.699999988079071); `fallback` when the float is not finite.
  RecordWriter& field_f32(std::string_view key, float value, float fallback);
  // A 64-bit float; `fallback` when it is not finite.
  RecordWriter& field_f64(std::string_view key, double value, double fallback);

  [[nodiscard]] const OrderedValue& value() const& { return object_; }
  [[nodiscard]] OrderedValue value() && { return std::move(object_); }

 private:
  OrderedValue object_ = OrderedValue::object();
};

// The double whose shortest decimal form is the shortest form of `f`: widening
// it back to float gives `f` again.
double shortest_f32_as_double(float f);

// Compact JSON text. Strings that are not valid UTF-8 get U+FFFD in place of
// the bad bytes instead of failing.
std::string to_text(const OrderedValue& v);
std::string to_text(const Value& v);
// Indented JSON text (for files a person may open).
std::string to_pretty_text(const Value& v);

// An ordered value turned into a plain one (keys sorted) and back.
Value to_plain(const OrderedValue& v);

}  // namespace quor::json
