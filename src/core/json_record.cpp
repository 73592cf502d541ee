/*
 * Reads JSON text into a Document, answers lookups of record fields and writes values back as
 * text. parse refuses NUL bytes, then drives StrictSax, which builds the tree in place and notes
 * repeated keys in the document's Duplicates under the address of the object that holds them.
 * RecordReader consults those notes and finds a field by name in an object or by position in an
 * array. Because the notes hang on addresses, copying a document with its notes goes through
 * copy_document, and forget drops the notes of a value.
 */
#include "core/json_record.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace quor::json {
namespace {

// Builds the DOM itself so that it can limit the nesting, refuse non-finite
// numbers and note repeated keys, which nlohmann's own DOM builder would keep
// silently (last one wins).
class StrictSax final : public nlohmann::json_sax<Value> {
 public:
  StrictSax(Document& doc, int max_depth) : doc_(doc), max_depth_(max_depth) {}

  bool null() override { return put(Value(nullptr)); }
  bool boolean(bool v) override { return put(Value(v)); }
  bool number_integer(number_integer_t v) override { return put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) override {
    if (!std::isfinite(v)) return stop("number out of range");
    return put(Value(v));
  }
  bool string(string_t& v) override { return put(Value(std::move(v))); }
  bool binary(binary_t&) override { return stop("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Value::object()); }
  // The check runs before the value is placed, so in {"a":1,"a":2} only the second "a" is noted.
  // The note is keyed by the object's own storage, which stays where it is when the Value holding
  // it is moved.
  bool key(string_t& k) override {
    auto& obj = stack_.back()->get_ref<Value::object_t&>();
    if (obj.contains(k)) doc_.duplicates.add(&obj, k);
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Value::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  // Keeps the first error. Returning false ends sax_parse without an exception. bytes_read_ is set
  // here alone, so a refusal through stop carries no position.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) {
      error_ = fmt::format("{} (at byte {})", strip_prefix(ex.what()), position);
      bytes_read_ = position;
    }
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] std::optional<std::size_t> bytes_read() const { return bytes_read_; }

 private:
  static std::string strip_prefix(std::string_view what) {
    // nlohmann's texts start with "[json.exception.parse_error.101] parse error at line 1, column 2: ".
    if (auto p = what.find("] "); p != std::string_view::npos) what.remove_prefix(p + 2);
    return std::string(what);
  }

  bool stop(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // Places a value into the current container (or as the root) and returns
  // where it went.
  Value* place(Value v) {
    if (stack_.empty()) {
      doc_.value = std::move(v);
      return &doc_.value;
    }
    Value& parent = *stack_.back();
    if (parent.is_array()) {
      auto& arr = parent.get_ref<Value::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    auto& obj = parent.get_ref<Value::object_t&>();
    Value& slot = obj[key_];
    // The earlier value of a repeated key is kept alive: were it freed, a later object could be
    // allocated at the same address and inherit its duplicate notes. A null, which is also what
    // obj[key_] creates for a new key, holds no object and needs no keeping.
    if (!slot.is_null()) doc_.shadowed.push_back(std::move(slot));
    slot = std::move(v);
    return &slot;
  }

  bool put(Value v) {
    place(std::move(v));
    return true;
  }

  bool open(Value container) {
    // Tested before the push: with a limit of 2, [[1]] passes, while the third bracket of [[[1]]]
    // finds two containers open and is refused.
    if (static_cast<int>(stack_.size()) >= max_depth_)
      return stop(fmt::format("nesting deeper than {} levels", max_depth_));
    // Elements of an array may move when it grows, but nothing is appended to
    // a parent while one of its children is open, so the pointer stays valid
    // until the child closes.
    stack_.push_back(place(std::move(container)));
    return true;
  }

  Document& doc_;
  int max_depth_;
  // The open containers, outermost first. The last one receives the next value; while none is
  // open, the next value is the root.
  std::vector<Value*> stack_;
  // The name waiting for its value. A nested container is placed as soon as it opens, so its own
  // keys can overwrite this without losing the outer name.
  std::string key_;
  std::string error_;
  std::optional<std::size_t> bytes_read_;  // of a syntax error
};

}  // namespace

// The lookup goes by address, so a copy of a noted object has no notes here until copy_notes makes
// them.
bool Duplicates::has(const Value& object, std::string_view key) const {
  if (keys_.empty() || !object.is_object()) return false;
  auto it = keys_.find(&object.get_ref<const Value::object_t&>());
  return it != keys_.end() && it->second.contains(key);
}

// Walks the value to drop the notes at every depth, so it must run while the value is still
// intact. A note left behind could match a later object at the same address.
void Duplicates::forget(const Value& value) {
  if (keys_.empty()) return;
  if (value.is_object()) keys_.erase(&value.get_ref<const Value::object_t&>());
  if (value.is_structured()) {
    for (const Value& inner : value) forget(inner);
  }
}

// Walks both trees in step and tests only the end of `from`, so `to` must be an unchanged copy of
// it.
void Duplicates::copy_notes(const Duplicates& source, const Value& from, const Value& to) {
  if (from.is_object()) {
    auto it = source.keys_.find(&from.get_ref<const Value::object_t&>());
    if (it != source.keys_.end()) keys_[&to.get_ref<const Value::object_t&>()] = it->second;
  }
  if (from.is_structured()) {
    // A copy holds its members in the same order.
    for (auto f = from.begin(), t = to.begin(); f != from.end(); ++f, ++t) copy_notes(source, *f, *t);
  }
}

Document copy_document(const Value& value, const Duplicates& duplicates) {
  Document copy;
  copy.value = value;
  // The copied objects live at new addresses, so their notes have to be made again under those.
  if (!duplicates.empty()) copy.duplicates.copy_notes(duplicates, value, copy.value);
  return copy;
}

Result<Document> parse(std::string_view text, ParseLimits limits, std::size_t* bytes_read) {
  // The library's reader takes a NUL byte for the end of the input, so
  // "123\0garbage" would pass as 123. A raw NUL is never valid JSON (not even
  // inside a string), so it is refused up front.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    // Counted from 1: in "123\0garbage" the NUL has index 3 and 4 is reported.
    if (bytes_read) *bytes_read = nul + 1;
    return fail(fmt::format("invalid JSON: NUL byte (at byte {})", nul + 1));
  }
  Document doc;
  StrictSax sax(doc, limits.max_depth);
  bool ok = false;
  try {
    // The final true demands that the whole text be consumed, so "1 2" is an error and not 1.
    ok = Value::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(fmt::format("invalid JSON: {}", e.what()));
  }
  if (!ok) {
    // Stays unwritten when StrictSax itself refused the input, for example over its depth.
    if (bytes_read && sax.bytes_read()) *bytes_read = *sax.bytes_read();
    return fail(sax.error().empty() ? std::string("invalid JSON") : sax.error());
  }
  return doc;
}

// Booleans and numbers show their value; strings, arrays and objects give only their kind, so
// their contents stay out of error messages.
std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Value::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Value::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case Value::value_t::string: return "a string";
    case Value::value_t::array: return "a sequence";
    case Value::value_t::object: return "a map";
    default: return "an unsupported value";
  }
}

// Repeated keys matter only if they are among the fields, and the first in field order is
// reported. An array may be shorter than the field list but not longer.
RecordReader::RecordReader(const Value& value, std::string_view record_name, std::span<const std::string_view> fields,
                           const Duplicates* duplicates)
    : value_(value), name_(record_name), fields_(fields), duplicates_(duplicates) {
  if (value.is_object()) {
    if (duplicates_ && !duplicates_->empty()) {
      for (std::string_view f : fields_) {
        if (duplicates_->has(value, f)) {
          fail_with(fmt::format("duplicate field `{}`", f));
          break;
        }
      }
    }
  } else if (value.is_array()) {
    if (value.size() > fields_.size())
      fail_with(fmt::format("invalid length {}, expected fewer elements in array (struct {} with {} elements)",
                            value.size(), name_, fields_.size()));
  } else {
    fail_with(fmt::format("invalid type: {}, expected struct {}", describe(value), name_));
  }
}

// With fields a and b, the array [1,2] gives 2 for b. nullptr means absent; a member that is
// present but null gives a pointer to that null.
const Value* RecordReader::find(std::string_view key) const {
  if (value_.is_object()) {
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }
  if (value_.is_array()) {
    auto pos = std::find(fields_.begin(), fields_.end(), key);
    if (pos == fields_.end()) return nullptr;
    auto index = static_cast<std::size_t>(pos - fields_.begin());
    return index < value_.size() ? &value_[index] : nullptr;
  }
  return nullptr;
}

// A plain cast of 0.1f gives 0.10000000149011612; going through the text "0.1" gives the double
// 0.1, which is then written just as short.
double shortest_f32_as_double(float f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);  // shortest form that reads back as f
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

RecordWriter& RecordWriter::field_f32(std::string_view key, float value, float fallback) {
  // JSON has no NaN or infinity, and the library would write null for them. The fallback is stored
  // as given, so it must be finite.
  if (!std::isfinite(value)) value = fallback;
  object_[std::string(key)] = shortest_f32_as_double(value);
  return *this;
}

RecordWriter& RecordWriter::field_f64(std::string_view key, double value, double fallback) {
  if (!std::isfinite(value)) value = fallback;
  object_[std::string(key)] = value;
  return *this;
}

std::string to_text(const OrderedValue& v) {
  // With the replace handler, invalid UTF-8 becomes U+FFFD where the default handler would throw.
  // The -1 keeps the text on one line.
  return v.dump(-1, ' ', false, OrderedValue::error_handler_t::replace);
}
std::string to_text(const Value& v) {
  return v.dump(-1, ' ', false, Value::error_handler_t::replace);
}
std::string to_pretty_text(const Value& v) {
  return v.dump(2, ' ', false, Value::error_handler_t::replace);
}

Value to_plain(const OrderedValue& v) {
  return Value(v);
}

}  // namespace quor::json
