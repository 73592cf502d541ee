#pragma once
// The capsule's level meter as a GTK widget laid over the window's web view
// (see app/level_meter.h for why it is not drawn by the page). The page
// places it in the slot it keeps empty; the levels come straight from the
// program's "audio:volume" events and never reach the page. Pointer events
// pass through it to the page, so a click on the bars is a click on the pill.
//
// Thread safety: main thread only. The overlay owns the widget; the object
// must not outlive the overlay's window.

#include <gtk/gtk.h>

#include <optional>

#include "app/level_meter.h"
#include "app/page_slot.h"

namespace quor::platform::gtk {

class LevelMeterWidget {
 public:
  // Adds the (hidden) meter to `overlay`, above its main child.
  explicit LevelMeterWidget(GtkOverlay* overlay);
  ~LevelMeterWidget();
  LevelMeterWidget(const LevelMeterWidget&) = delete;
  LevelMeterWidget& operator=(const LevelMeterWidget&) = delete;

  // Shows the bars in `slot`, or hides them with nullopt.
  void place(const std::optional<app::PageSlot>& slot);
  // A new input level: redraws when the bars would look different. Ignored
  // while hidden or still.
  void feed(double level);

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  void draw(cairo_t* cr) const;

  GtkWidget* area_ = nullptr;  // owned by the overlay; null once destroyed
  std::optional<app::PageSlot> slot_;
  app::MeterFrame frame_ = app::still_meter_frame();
};

}  // namespace quor::platform::gtk
