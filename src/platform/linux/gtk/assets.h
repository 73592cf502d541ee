#pragma once
// The web page's files, embedded in the executable Brotli-compressed at build
// time (cmake/ui.cmake generates the table), and the program icon.
//
// Thread safety: the tables are constant; the functions work on their
// arguments only.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quor::platform::gtk {

struct EmbeddedAsset {
  std::string_view path;  // below the page's root, without a leading slash
  std::string_view mime;
  const unsigned char* data;
  std::size_t size;
  bool brotli = true;  // data is a Brotli stream (false: the file itself)
};

// The generated table of the page's files.
std::span<const EmbeddedAsset> embedded_assets();
// The program icon as PNG bytes (not compressed).
std::span<const unsigned char> embedded_icon_png();

// The asset served for a request path: "/" and "" give "index.html"; a
// leading slash is ignored; no other rewriting (no "..", no query).
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view request_path);

// Decompresses a Brotli stream.
[[nodiscard]] Result<std::string> brotli_decompress(std::span<const unsigned char> data);

}  // namespace quor::platform::gtk
