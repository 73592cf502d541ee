#pragma once
// The program's reactions to the desktop outside the page: the tray menu and
// icon, the close request of `main`, a second launch, and the geometry of
// `main` saved on close and restored at start-up. Failures of the shell's
// operations are dropped here on purpose: none of these reactions has anyone
// to report to, and each goes on with its next step.
//
// Thread safety: main thread only (they are called by the main loop); other
// threads use TrayRefresher.

#include <string_view>

#include "app/app_state.h"

namespace quor::app {

// Rebuilds the tray menu from the current state (recording, `main` visible,
// interface language) and puts it on the tray icon. Nothing without a tray.
void refresh_tray_menu(AppState& app);

// An item of the tray menu was chosen.
void on_tray_menu_event(AppState& app, std::string_view id);

// The tray icon's own activation (the indicator's secondary activation):
// shows and focuses `main`.
void on_tray_activate(AppState& app);

// A second launch of the program: shows and focuses `main`.
void on_second_instance(AppState& app);

// The close request of `main`. Always cancels the close (returns true): with
// close-to-tray on, the geometry is saved (through AppState::background) and
// the window hidden; with it off, the window is hidden and the program quits
// as the tray's "quit" does.
bool on_main_close_requested(AppState& app);

// Moves and sizes `main` to the stored "window_state" when it is readable and
// within bounds; does nothing otherwise.
void restore_main_geometry(AppState& app);

// The tray seen from other threads: each call is carried to the main thread,
// and dropped there once the app is no longer alive (AppState::alive).
// Construct on the main thread, after AppState::alive is set; the UiThread
// must outlive every thread that calls it.
class TrayRefresher final : public TrayPresence {
 public:
  explicit TrayRefresher(AppState& app) : app_(app.alive), ui_(app.ui) {}
  void set_tooltip(std::string text) override;
  void refresh_menu() override;

 private:
  std::weak_ptr<AppState> app_;
  runtime::UiThread* ui_;
};

}  // namespace quor::app
