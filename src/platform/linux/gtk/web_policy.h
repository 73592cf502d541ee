#pragma once
// Where pages may come from: the program's own origin "quor://app". Pure
// functions; any thread.

#include <string_view>

namespace quor::platform::gtk {

inline constexpr std::string_view kAppScheme = "quor";
inline constexpr std::string_view kAppOrigin = "quor://app";
inline constexpr std::string_view kAppIndexUri = "quor://app/index.html";

// Whether `uri` belongs to the program's origin (exactly "quor://app",
// followed by nothing or by a path, query or fragment).
bool is_app_uri(std::string_view uri);

}  // namespace quor::platform::gtk
