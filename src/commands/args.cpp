/*
 * Turns one key of an invocation's JSON arguments into a typed value or an error naming the
 * command and the key. Both public readers look the key up first and report a missing one before
 * checking its value. `read_arg` then picks its type check at compile time, with the integer types
 * sharing one range-checked reader, while `read_config_arg` leaves the checking to the settings
 * record and wraps its error text.
 */
#include "commands/args.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "core/json_record.h"

namespace quor::commands {

namespace {

Error bad_arg(const Invocation& inv, std::string_view key, std::string_view message) {
  return Error(invalid_argument_error(inv.name, key, message));
}

// The value under `key`, or null when the key is missing.
const Json* find_arg(const Invocation& inv, std::string_view key) {
  // Arguments that are not an object thus end in the same missing-key error as an absent key.
  if (!inv.args.is_object()) return nullptr;
  auto it = inv.args.find(key);
  // Points into `inv.args`, so it is valid only while the invocation lives unchanged.
  return it == inv.args.end() ? nullptr : &*it;
}

Error wrong_type(const Invocation& inv, std::string_view key, const Json& v, std::string_view expected) {
  return bad_arg(inv, key, fmt::format("invalid type: {}, expected {}", json::describe(v), expected));
}

template <class Int>
Result<Int> read_integer(const Invocation& inv, std::string_view key, const Json& v) {
  constexpr std::string_view expected =
      std::is_signed_v<Int> ? "a signed 64-bit integer" : "an unsigned 32-bit integer";
  static_assert(std::is_same_v<Int, std::int64_t> || std::is_same_v<Int, std::uint32_t>);
  // Only integer tokens: 1.5 and 1e2 are floating point to the parser.
  if (!v.is_number_integer()) return std::unexpected(wrong_type(inv, key, v, expected));
  // The parser stores integers without a minus sign as unsigned, so the upper limit is checked
  // here: for std::uint32_t, 4294967295 passes and 4294967296 is refused. Comparing as 64-bit
  // unsigned comes before the cast, which would otherwise wrap the value.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
    return std::unexpected(bad_arg(inv, key, fmt::format("invalid value: integer `{}`, expected {}", u, expected)));
  }
  // Parsed negative numbers arrive here: -1 fits std::int64_t but is refused for std::uint32_t.
  const auto s = v.get<std::int64_t>();
  if (std::in_range<Int>(s)) return static_cast<Int>(s);
  return std::unexpected(bad_arg(inv, key, fmt::format("invalid value: integer `{}`, expected {}", s, expected)));
}

}  // namespace

template <class T>
Result<T> read_arg(const Invocation& inv, std::string_view key) {
  const Json* v = find_arg(inv, key);
  if (!v) return fail(bad_arg(inv, key, fmt::format("command {} missing required key {}", inv.name, key)));
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v->is_string()) return fail(wrong_type(inv, key, *v, "a string"));
    return v->get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v->is_boolean()) return fail(wrong_type(inv, key, *v, "a boolean"));
    return v->get<bool>();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // A success holding an empty optional, which callers can tell apart from the error for a
    // missing key.
    if (v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return fail(wrong_type(inv, key, *v, "a string or null"));
    return std::optional<std::string>(v->get_ref<const std::string&>());
  } else {
    return read_integer<T>(inv, key, *v);
  }
}

// The template's body is visible only in this file, so each type callers use needs an
// instantiation here, matching the extern declarations in the header. Another integer type must
// also be admitted by the static_assert in `read_integer`.
template Result<std::string> read_arg<std::string>(const Invocation&, std::string_view);
template Result<bool> read_arg<bool>(const Invocation&, std::string_view);
template Result<std::uint32_t> read_arg<std::uint32_t>(const Invocation&, std::string_view);
template Result<std::int64_t> read_arg<std::int64_t>(const Invocation&, std::string_view);
template Result<std::optional<std::string>> read_arg<std::optional<std::string>>(const Invocation&, std::string_view);

Result<ZodConfig> read_config_arg(const Invocation& inv, std::string_view key, const ZodConfig& base) {
  const Json* v = find_arg(inv, key);
  if (!v) return fail(bad_arg(inv, key, fmt::format("command {} missing required key {}", inv.name, key)));
  auto record = ZodConfig::from_value_over(*v, base);
  if (!record) return fail(bad_arg(inv, key, record.error().what()));
  return std::move(*record);
}

}  // namespace quor::commands
