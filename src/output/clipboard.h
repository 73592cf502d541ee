#pragma once
// The system clipboard's text, read and written by the pipeline directly.
// The X11 implementation lives in platform/linux/clipboard/.
//
// Thread safety: implementations may be used from any thread.

#include <string>
#include <string_view>

#include "core/error.h"

namespace quor::output {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Fails when the clipboard holds no text.
  [[nodiscard]] virtual Result<std::string> get_text() = 0;
  // Replaces the clipboard's content with `text`; it stays available to
  // other programs after they have pasted it.
  [[nodiscard]] virtual Status set_text(std::string_view text) = 0;
};

}  // namespace quor::output
