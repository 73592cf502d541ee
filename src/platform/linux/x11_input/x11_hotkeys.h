#pragma once
// The global hotkey on X11: a passive key grab on the root window (also with
// Caps Lock and Num Lock on), served by a listener thread with a display
// connection of its own. Detectable auto-repeat is on for that connection,
// so a held key gives one press and one release. A grab that another client
// already holds is refused with an error for the user.
//
// Also the key state for the modifier-only watcher: XInput 2 raw key events
// on the root window (no grab, every application's keys, silent while no
// key moves), or, on a server without XInput 2.1, polling XQueryKeymap.
//
// Thread safety: register_shortcut/unregister_all from any thread. The
// callbacks run on the listener thread ("quor-hotkeys"), in the order the
// events happened.

#include <memory>

#include "pipeline/hotkey.h"
#include "pipeline/modifier_watcher.h"

namespace quor::platform::x11 {

class X11GlobalShortcuts final : public pipeline::GlobalShortcuts {
 public:
  [[nodiscard]] static Result<std::unique_ptr<X11GlobalShortcuts>> create(pipeline::HotkeyCallbacks callbacks);
  ~X11GlobalShortcuts() override;

  [[nodiscard]] quor::Status register_shortcut(const pipeline::Shortcut& shortcut) override;
  void unregister_all() override;

  struct Impl;

 private:
  explicit X11GlobalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Opens a display connection that follows the key state: by key events
// where the server has XInput 2.1 (reports_changes()), else by polling, which
// is logged as a warning.
[[nodiscard]] Result<std::unique_ptr<pipeline::KeyStateSource>> open_x11_key_state();

// "Ctrl+Shift+Space" for messages.
[[nodiscard]] std::string shortcut_label(const pipeline::Shortcut& shortcut);

}  // namespace quor::platform::x11
