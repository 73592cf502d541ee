#include "app/handlers.h"

#include "app/tray_menu.h"
#include "app/window_state.h"

namespace quor::app {

namespace {
constexpr std::string_view kWindowStateKey = "window_state";

void show_and_focus(Window& w) {
  (void)w.show();
  (void)w.focus();
}
}  // namespace

void refresh_tray_menu(AppState& app) {
  bool recording = app.is_recording ? app.is_recording() : false;
  bool visible = false;
  if (Window* main = app.main_window()) visible = main->is_visible().value_or(false);
  if (!app.tray) return;
  (void)app.tray->set_menu(build_tray_menu(app.ui_language.get(), recording, visible));
}

void on_tray_menu_event(AppState& app, std::string_view id) {
  if (id == "about" || id == "history" || id == "settings") {
    Window* main = app.main_window();
    if (!main) return;
    if (app.events) app.events->emit_all(std::string("tray:") + std::string(id), nullptr);
    show_and_focus(*main);
    refresh_tray_menu(app);
  } else if (id == "record") {
    if (app.toggle_recording) app.toggle_recording();
  } else if (id == "show_hide") {
    Window* main = app.main_window();
    if (!main) return;
    if (main->is_visible().value_or(false)) {
      (void)main->hide();
    } else {
      show_and_focus(*main);
    }
    refresh_tray_menu(app);
  } else if (id == "quit") {
    if (app.shell) app.shell->exit(0);
  }
}

void on_tray_activate(AppState& app) {
  Window* main = app.main_window();
  if (!main) return;
  show_and_focus(*main);
  refresh_tray_menu(app);
}

void on_second_instance(AppState& app) {
  if (Window* main = app.main_window()) show_and_focus(*main);
}

bool on_main_close_requested(AppState& app) {
  Window* main = app.main_window();
  if (!app.close_to_tray.get()) {
    // Without a window nothing would be left to reach the program by: a
    // second launch would show nothing, and a desktop without a tray would
    // keep a process nobody can end. Quit as the tray's "quit" does.
    if (main) (void)main->hide();
    if (app.shell) app.shell->exit(0);
    return true;
  }
  if (!main) {
    refresh_tray_menu(app);
    return true;
  }
  auto pos = main->outer_position();
  auto size = main->inner_size();
  if (pos && size) {
    WindowState state{pos->x, pos->y, size->width, size->height};
    if (state.within_bounds() && app.settings_file) {
      // The geometry is read here, on the main thread; the file is written
      // by the background writer.
      auto write = [file = app.settings_file, value = state.to_value()]() mutable {
        (void)file->set(kWindowStateKey, std::move(value));
      };
      if (app.background) {
        app.background(std::move(write));
      } else {
        write();
      }
    }
  }
  (void)main->hide();
  refresh_tray_menu(app);
  return true;
}

void restore_main_geometry(AppState& app) {
  if (!app.settings_file) return;
  // A value given twice makes the geometry unreadable, though the stored
  // value holds only the last of the two.
  auto stored = app.settings_file->get_document(kWindowStateKey);
  if (!stored || !*stored) return;
  auto state = WindowState::from_value((*stored)->value, &(*stored)->duplicates);
  if (!state || !state->within_bounds()) return;
  Window* main = app.main_window();
  if (!main) return;
  (void)main->set_outer_position({state->x, state->y});
  (void)main->set_inner_size({state->width, state->height});
}

void TrayRefresher::set_tooltip(std::string text) {
  if (!ui_) return;
  runtime::post_to_ui(*ui_, app_, [text = std::move(text)](AppState& app) {
    if (app.tray) (void)app.tray->set_tooltip(text);
  });
}

void TrayRefresher::refresh_menu() {
  if (!ui_) return;
  runtime::post_to_ui(*ui_, app_, [](AppState& app) { refresh_tray_menu(app); });
}

}  // namespace quor::app
