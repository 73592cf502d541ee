#pragma once
// A drawing area laid over a web view in a GtkOverlay, drawn by the program
// and invisible to the pointer: presses, moves and drags on it reach the page
// beneath. Used by the capsule's level meter and idle mark. GTK main thread.

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "app/page_slot.h"

namespace quor::platform::gtk {

// Adds a hidden drawing area at the overlay's top-left corner (placed by
// margins and size requests, shown only when its owner places it), drawn by
// `on_draw` with `data`. The area is nulled into `*slot` when destroyed.
inline GtkWidget* add_overlay_area(GtkOverlay* overlay, GCallback on_draw, gpointer data, GtkWidget** slot) {
  GtkWidget* area = gtk_drawing_area_new();
  *slot = area;
  gtk_widget_set_halign(area, GTK_ALIGN_START);
  gtk_widget_set_valign(area, GTK_ALIGN_START);
  gtk_widget_set_no_show_all(area, TRUE);
  g_signal_connect(area, "draw", on_draw, data);
  g_signal_connect(area, "destroy", G_CALLBACK(gtk_widget_destroyed), slot);
  gtk_overlay_add_overlay(overlay, area);
  gtk_overlay_set_overlay_pass_through(overlay, area, TRUE);
  // The overlay lets events through the box it keeps for the area, but not
  // through the area's own window inside it: an empty input shape does.
  cairo_region_t* none = cairo_region_create();
  gtk_widget_input_shape_combine_region(area, none);
  cairo_region_destroy(none);
  return area;
}

// Lays the area over `slot`. The page's CSS pixels are the window's logical
// pixels (the view is not zoomed); the box is rounded out to whole pixels
// around the slot.
inline void place_overlay_area(GtkWidget* area, const app::PageSlot& slot) {
  const int left = static_cast<int>(std::floor(slot.x));
  const int top = static_cast<int>(std::floor(slot.y));
  gtk_widget_set_margin_start(area, std::max(0, left));
  gtk_widget_set_margin_top(area, std::max(0, top));
  gtk_widget_set_size_request(area, static_cast<int>(std::ceil(slot.x + slot.width)) - left,
                              static_cast<int>(std::ceil(slot.y + slot.height)) - top);
}

}  // namespace quor::platform::gtk
