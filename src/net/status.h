#pragma once
// HTTP status codes as the program prints them. The reason phrase comes from
// our own table, never from the wire: HTTP/2 sends none, and servers may send
// anything.

#include <optional>
#include <string>
#include <string_view>

namespace quor::net {

// The standard reason phrase of a status code ("Not Found" for 404), or
// nullopt for a code without one.
[[nodiscard]] std::optional<std::string_view> reason_phrase(int status);

// "429 Too Many Requests"; "599 <unknown status code>" for a code that has
// no standard phrase.
[[nodiscard]] std::string status_text(int status);

}  // namespace quor::net
