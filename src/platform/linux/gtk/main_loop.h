#pragma once
// The toolkit's start and the ways the process is asked to end from outside.
//
// Thread safety: main thread only.

#include <functional>

#include "core/error.h"

namespace quor::platform::gtk {

// Initialises GTK and opens the display; fails when there is none.
[[nodiscard]] Status init_toolkit(int& argc, char**& argv);

// While alive, SIGTERM (a session's logout, `kill`) and SIGINT (Ctrl+C in a
// terminal) no longer end the process at once: each calls `on_signal` on the
// main loop, the next time the loop runs, so the program can quit as its tray
// does. Once destroyed, both signals take their default action again, so a
// second signal during a stalled shutdown still ends the process.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> on_signal);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> on_signal_;
  unsigned sources_[2] = {0, 0};
};

}  // namespace quor::platform::gtk
