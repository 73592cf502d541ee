#pragma once
// Byte-level text helpers for response bodies.

#include <cstddef>
#include <string>
#include <string_view>

namespace quor::net {

// The characters of `text` that begin within its first `max_bytes` bytes: a
// text of at most `max_bytes` stays whole, a longer one is cut at the first
// UTF-8 character boundary at or after that byte, never inside a character.
[[nodiscard]] std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

// `bytes` in the character set `charset` (an IANA name such as
// "ISO-8859-1") converted to UTF-8; UTF-8 and an unknown or empty name are
// read as UTF-8. Undecodable bytes become U+FFFD.

[[nodiscard]] std::string decode_charset(std::string_view bytes, std::string_view charset);

// Trims ASCII white space (blank, tab, CR, LF, VT, FF) at both ends.
[[nodiscard]] std::string_view trim_ascii(std::string_view s);

}  // namespace quor::net
