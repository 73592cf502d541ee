/*
 * Starts GTK and turns termination signals into ordinary main loop callbacks, which run outside
 * the signal handler and so may call any code.
 */
#include "platform/linux/gtk/main_loop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace quor::platform::gtk {

Status init_toolkit(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display (is DISPLAY set?)");
  return {};
}

QuitSignals::QuitSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  const int signals[] = {SIGTERM, SIGINT};
  for (int i = 0; i < 2; ++i) {
    sources_[i] = g_unix_signal_add(
        signals[i],
        [](gpointer self) -> gboolean {
          static_cast<QuitSignals*>(self)->on_signal_();
          // Keeps the source installed, so a repeated signal calls again and the stored id stays
          // valid for the destructor.
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

QuitSignals::~QuitSignals() {
  // Removing the last source of a signal gives it back its default action.
  for (unsigned id : sources_) {
    if (id) g_source_remove(id);
  }
}

}  // namespace quor::platform::gtk
