#pragma once
// The X11 CLIPBOARD selection's text, served by a selection owner of our own:
// a thread with its own X connection and an invisible window, which answers
// paste requests for as long as the program owns the clipboard, independent
// of the GTK main loop (which may be busy, and which worker threads must
// never wait for). Reading asks the current owner for UTF-8 text, including
// large transfers in pieces (INCR).
//
// Thread safety: any thread; requests are handed to the owner thread.

#include <chrono>
#include <memory>

#include "output/clipboard.h"

namespace quor::platform::clipboard {

class X11Clipboard final : public output::Clipboard {
 public:
  [[nodiscard]] static Result<std::unique_ptr<X11Clipboard>> create();
  ~X11Clipboard() override;

  [[nodiscard]] Result<std::string> get_text() override;
  [[nodiscard]] quor::Status set_text(std::string_view text) override;

  struct Impl;

 private:
  explicit X11Clipboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::platform::clipboard
