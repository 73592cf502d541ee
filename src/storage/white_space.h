#pragma once
// Text checks of the settings code: Unicode White_Space trimming and UTF-8
// validity. Pure functions; any thread.

#include <string_view>

namespace quor::settings_text {

// `text` without Unicode White_Space characters at both ends.
[[nodiscard]] std::string_view trim(std::string_view text);
// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace quor::settings_text
