/*
 * Keeps the bars and the place they are drawn at, and repaints them only when something visible
 * changes. The page's slot goes in through place(), which moves and shows the area, and levels go
 * in through feed(), which turns each one into a frame; draw() then paints the stored frame
 * whenever GTK asks for it.
 */
#include "platform/linux/gtk/level_meter_widget.h"

#include <cmath>

#include "platform/linux/gtk/overlay_area.h"

namespace quor::platform::gtk {

LevelMeterWidget::LevelMeterWidget(GtkOverlay* overlay) {
  add_overlay_area(overlay, G_CALLBACK(on_draw), this, &area_);
}

LevelMeterWidget::~LevelMeterWidget() {
  // The overlay may keep the area after this object is gone, so both handlers pointing into the
  // object are removed; a later draw or destroy would otherwise use freed memory.
  if (area_) {
    g_signal_handlers_disconnect_by_func(area_, reinterpret_cast<gpointer>(gtk_widget_destroyed), &area_);
    g_signal_handlers_disconnect_by_data(area_, this);
  }
}

void LevelMeterWidget::place(const std::optional<app::PageSlot>& slot) {
  if (slot == slot_) return;
  slot_ = slot;
  if (!area_) return;
  if (!slot) {
    gtk_widget_hide(area_);
    return;
  }
  place_overlay_area(area_, *slot);
  // Starts a new slot with still bars instead of those left from the last one; a still slot keeps
  // them, since feed() ignores it.
  frame_ = app::still_meter_frame();
  gtk_widget_show(area_);
  gtk_widget_queue_draw(area_);
}

void LevelMeterWidget::feed(double level) {
  if (!slot_ || slot_->still || !area_) return;
  const double t_ms = static_cast<double>(g_get_monotonic_time()) / 1000.0;
  const auto next = app::meter_frame(level, t_ms, std::max(1, gtk_widget_get_scale_factor(area_)));
  if (next == frame_) return;
  frame_ = next;
  gtk_widget_queue_draw(area_);
}

gboolean LevelMeterWidget::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<LevelMeterWidget*>(self)->draw(cr);
  return TRUE;
}

void LevelMeterWidget::draw(cairo_t* cr) const {
  if (!slot_) return;
  // The bars' box sits at the slot's own fractional offset inside the
  // widget, centred in the slot if the page made it larger.
  const double ox = slot_->x - std::floor(slot_->x) + (slot_->width - app::kMeterWidth) / 2;
  const double oy = slot_->y - std::floor(slot_->y) + (slot_->height - app::kMeterHeight) / 2;
  // With x 10.25 and a slot 4 wider than the meter, ox is 0.25 + 2 = 2.25.
  constexpr double r = 1;  // corner radius
  for (std::size_t i = 0; i < frame_.size(); ++i) {
    const app::MeterBar& bar = frame_[i];
    const double x = ox + static_cast<double>(i) * (app::kMeterBarWidth + app::kMeterGap);
    const double y = oy + (app::kMeterHeight - bar.height) / 2;
    const double w = app::kMeterBarWidth, h = bar.height;
    // White at 80 %, times the bar's own opacity and the pill's.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8 * bar.opacity * slot_->opacity);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

}  // namespace quor::platform::gtk
