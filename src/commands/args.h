#pragma once
// Strict readers of the page's arguments. Each reads one key of the
// invocation's argument object as one parameter type; the first key that
// cannot be read ends the command before its body runs, with the bridge's
// invalid-argument error naming the key and the command.
//
// The types, and what they accept:
//   std::string                 a JSON string
//   bool                        true or false
//   std::uint32_t, std::int64_t a JSON integer within the type's range: no
//                               fraction or exponent form (1.5, 1e2), no
//                               text ("5"), no null
//   std::optional<std::string>  a JSON string, or null (none)
// A missing key fails for every type, the nullable one included. Keys that
// no parameter reads are ignored.
//
// Thread safety: pure functions of their arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "core/error.h"
#include "storage/zod_config.h"

namespace quor::commands {

template <class T>
[[nodiscard]] Result<T> read_arg(const Invocation& inv, std::string_view key);

extern template Result<std::string> read_arg<std::string>(const Invocation&, std::string_view);
extern template Result<bool> read_arg<bool>(const Invocation&, std::string_view);
extern template Result<std::uint32_t> read_arg<std::uint32_t>(const Invocation&, std::string_view);
extern template Result<std::int64_t> read_arg<std::int64_t>(const Invocation&, std::string_view);
extern template Result<std::optional<std::string>> read_arg<std::optional<std::string>>(const Invocation&,
                                                                                        std::string_view);

// The settings record under `key`, read by the ZodConfig reader; fields the
// page leaves out keep the values of `base` (the stored record), so a page
// that does not know a field never resets it.
[[nodiscard]] Result<ZodConfig> read_config_arg(const Invocation& inv, std::string_view key, const ZodConfig& base);

}  // namespace quor::commands
