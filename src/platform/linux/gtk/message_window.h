#pragma once
// A plain GTK window that tells the user why the program cannot go on: its
// headline, the details (selectable, so they can be copied) and one Close
// button. It stands alone (no web view), so it shows even when the rest of
// the program could not be set up.
//
// Thread safety: GTK main thread.

#include <memory>
#include <string>

namespace quor::platform::gtk {

struct MessageWindowText {
  std::string title;
  std::string headline;
  std::string details;
  std::string close_label;
};

class MessageWindow {
 public:
  // Shows the window.
  explicit MessageWindow(const MessageWindowText& text);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Runs the main loop until the window is closed: by the user (its button,
  // the title bar or Escape) or by close().
  void run();
  // Closes the window; run() returns.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::platform::gtk
