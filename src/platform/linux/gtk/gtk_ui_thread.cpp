/*
 * Carries closures from any thread to the main loop as one-shot GLib sources.
 */
#include "platform/linux/gtk/gtk_ui_thread.h"

#include <glib.h>

namespace quor::platform::gtk {

void GtkUiThread::post(std::function<void()> fn) {
  auto* closure = new std::function<void()>(std::move(fn));
  // Default priority ranks above GTK's redraws, so steady drawing cannot hold closures back.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      closure, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace quor::platform::gtk
