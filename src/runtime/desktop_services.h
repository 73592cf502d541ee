#pragma once
// Desktop facilities that start-up and the page's commands both use. The
// Linux implementations live in platform/linux; tests use fakes.

#include <string>
#include <string_view>

#include "core/error.h"

namespace quor {

// The per-user start-at-login entry. Thread safety: any thread; calls are
// quick file operations.
class AutoStart {
 public:
  virtual ~AutoStart() = default;
  [[nodiscard]] virtual Result<bool> is_enabled() = 0;
  [[nodiscard]] virtual Status enable() = 0;
  [[nodiscard]] virtual Status disable() = 0;
};

// Opens links and folders with the desktop's default handler.
// Thread safety: any thread.
class Opener {
 public:
  virtual ~Opener() = default;
  // Only http, https, mailto and tel links are opened; anything else fails
  // without reaching the desktop.
  [[nodiscard]] virtual Status open_url(std::string_view url) = 0;
  // A local folder or file.
  [[nodiscard]] virtual Status open_path(std::string_view path) = 0;
};

// What the pipeline and the commands may do to the tray icon without knowing
// the shell: set its tooltip, and rebuild its menu from the current state.
// Thread safety: any thread; the work happens on the main thread.
class TrayPresence {
 public:
  virtual ~TrayPresence() = default;
  virtual void set_tooltip(std::string text) = 0;
  virtual void refresh_menu() = 0;
};

}  // namespace quor
