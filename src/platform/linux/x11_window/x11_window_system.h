#pragma once
// The foreground window on an X11 desktop: the window named by the root
// window's _NET_ACTIVE_WINDOW (set by EWMH window managers), its title
// (_NET_WM_NAME, else WM_NAME) and the executable of the process named by its
// _NET_WM_PID, read through /proc/<pid>/exe.
//
// Every call opens its own short connection to the X server, so nothing is
// kept between calls and X errors (a window that vanished meanwhile) come back
// as values instead of reaching a process-wide error handler.
//
// Thread safety: any thread; calls are independent.

#include <optional>
#include <string>

#include "zod_detector/zod_detector.h"

namespace quor::platform {

class X11WindowSystem final : public WindowSystem {
 public:
  // `display`: the X display to ask; empty means $DISPLAY.
  explicit X11WindowSystem(std::string display = {}) : display_(std::move(display)) {}

  [[nodiscard]] std::optional<ActiveWindowInfo> active_window() override;

 private:
  std::string display_;
};

// The executable of a process: the target of /proc/<pid>/exe without the
// kernel's " (deleted)" mark of a replaced binary; empty when unreadable.
[[nodiscard]] std::string process_executable_path(unsigned pid);

}  // namespace quor::platform
