#include "platform/linux/gtk/idle_mark_widget.h"

#include "platform/linux/gtk/overlay_area.h"

#include <gdk/gdkx.h>

#include <cmath>

namespace quor::platform::gtk {

namespace {
// The page's accent colour (#d9b25f), the colour of the idle pill's content.
constexpr double kAccentR = 0xd9 / 255.0, kAccentG = 0xb2 / 255.0, kAccentB = 0x5f / 255.0;

// An image surface of `width` × `height` logical pixels at `scale`, or
// `surface` itself when it already is one.
cairo_surface_t* image_of_size(cairo_surface_t* surface, int width, int height, int scale) {
  if (surface && cairo_image_surface_get_width(surface) == width * scale &&
      cairo_image_surface_get_height(surface) == height * scale) {
    return surface;
  }
  if (surface) cairo_surface_destroy(surface);
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  return surface;
}
}  // namespace

// Where put_frame() draws: the toplevel's X window, with a GC that asks for
// no exposure events.
struct IdleMarkWidget::XTarget {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  ~XTarget() {
    if (gc) XFreeGC(display, gc);
  }
};

IdleMarkWidget::IdleMarkWidget(GtkOverlay* overlay) {
  add_overlay_area(overlay, G_CALLBACK(on_draw), this, &area_);
  // The window's hiding and showing unmap and map it too.
  g_signal_connect(area_, "map", G_CALLBACK(on_map_changed), this);
  g_signal_connect(area_, "unmap", G_CALLBACK(on_map_changed), this);
  g_signal_connect(area_, "unrealize", G_CALLBACK(on_unrealize), this);
}

IdleMarkWidget::~IdleMarkWidget() {
  if (timer_) g_source_remove(timer_);
  if (area_) {
    g_signal_handlers_disconnect_by_func(area_, reinterpret_cast<gpointer>(gtk_widget_destroyed), &area_);
    g_signal_handlers_disconnect_by_data(area_, this);
  }
  drop_surfaces();
}

void IdleMarkWidget::drop_surfaces() {
  for (cairo_surface_t** s : {&backdrop_, &composed_}) {
    if (*s) cairo_surface_destroy(*s);
    *s = nullptr;
  }
  clear_cycle();
  x_.reset();
  backdrop_whole_ = false;
}

void IdleMarkWidget::place(const std::optional<app::PageSlot>& slot) {
  if (slot == slot_) return;
  const bool appears = slot && !slot_;
  slot_ = slot;
  if (!area_) return;
  // Moved, resized or gone: what lies under the box is taken again when GTK
  // next draws it.
  backdrop_whole_ = false;
  clear_cycle();
  if (!slot) {
    gtk_widget_hide(area_);
    update_timer();
    return;
  }
  if (appears) start_us_ = g_get_monotonic_time();
  place_overlay_area(area_, *slot);
  frame_ = slot->still ? app::still_idle_mark_frame()
                       : app::idle_mark_frame(0, std::max(1, gtk_widget_get_scale_factor(area_)));
  gtk_widget_show(area_);
  gtk_widget_queue_draw(area_);
  update_timer();
}

void IdleMarkWidget::update_timer() {
  const bool moving = area_ && slot_ && !slot_->still && gtk_widget_get_mapped(area_);
  if (moving && !timer_) {
    timer_ = g_timeout_add(kIdleMarkStepMs, on_tick, this);
  } else if (!moving && timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
}

void IdleMarkWidget::on_map_changed(GtkWidget*, gpointer self) {
  auto* w = static_cast<IdleMarkWidget*>(self);
  // An unmapped window keeps no pixels; mapped again, GTK draws it whole.
  w->backdrop_whole_ = false;
  w->update_timer();
}

void IdleMarkWidget::on_unrealize(GtkWidget*, gpointer self) {
  static_cast<IdleMarkWidget*>(self)->drop_surfaces();
}

gboolean IdleMarkWidget::on_tick(gpointer self) {
  static_cast<IdleMarkWidget*>(self)->advance();
  return G_SOURCE_CONTINUE;
}

void IdleMarkWidget::clear_cycle() {
  for (cairo_surface_t*& box : cycle_) {
    if (box) cairo_surface_destroy(box);
    box = nullptr;
  }
}

void IdleMarkWidget::advance() {
  if (!area_ || !slot_ || slot_->still) return;
  // The motion at the step nearest to now.
  const gint64 step = (g_get_monotonic_time() - start_us_ + kIdleMarkStepMs * 500) / (kIdleMarkStepMs * 1000);
  const double t_ms = static_cast<double>(step * kIdleMarkStepMs);
  const auto next = app::idle_mark_frame(t_ms, std::max(1, gtk_widget_get_scale_factor(area_)));
  if (next == frame_) return;
  frame_ = next;
  const int cycle_index = t_ms >= app::kIdleCycleFromMs ? static_cast<int>(step % kIdleMarkCycleFrames) : -1;
  if (!put_frame(cycle_index)) gtk_widget_queue_draw(area_);
}

gboolean IdleMarkWidget::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* w = static_cast<IdleMarkWidget*>(self);
  w->keep_backdrop(cr);
  w->draw_frame(cr);
  return TRUE;
}

void IdleMarkWidget::keep_backdrop(cairo_t* cr) {
  const int width = gtk_widget_get_allocated_width(area_), height = gtk_widget_get_allocated_height(area_);
  const int scale = std::max(1, gtk_widget_get_scale_factor(area_));
  if (width <= 0 || height <= 0) return;
  clear_cycle();
  cairo_surface_t* kept = backdrop_;
  backdrop_ = image_of_size(backdrop_, width, height, scale);
  if (backdrop_ != kept) backdrop_whole_ = false;
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  if (clip->status != CAIRO_STATUS_SUCCESS) {
    cairo_rectangle_list_destroy(clip);
    backdrop_whole_ = false;
    return;
  }
  // The parts of the box being drawn now, as GTK has drawn them so far (the
  // web view, under this widget). Device space is the same for the drawing
  // and for its target used as a source.
  double ox = 0, oy = 0;
  cairo_user_to_device(cr, &ox, &oy);
  cairo_t* b = cairo_create(backdrop_);
  for (int i = 0; i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clip->rectangles[i];
    cairo_rectangle(b, r.x, r.y, r.width, r.height);
  }
  cairo_clip(b);
  cairo_set_operator(b, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(b, cairo_get_group_target(cr), -ox, -oy);
  cairo_paint(b);
  cairo_destroy(b);
  cairo_rectangle_list_destroy(clip);
  // A drawing of the whole box: its clip spans the box. (Without a
  // compositor the window is shaped to the pill, and the clip leaves out
  // the box's corners, which are not on screen.)
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  if (x1 <= 0 && y1 <= 0 && x2 >= width && y2 >= height) backdrop_whole_ = true;
}

bool IdleMarkWidget::put_frame(int cycle_index) {
  if (!backdrop_whole_ || !backdrop_ || !gtk_widget_get_mapped(area_)) return false;
  GtkWidget* top = gtk_widget_get_toplevel(area_);
  GdkWindow* window = gtk_widget_get_window(top);
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  // The box's pixels as they are: premultiplied ARGB in the host's byte
  // order, the format of a 32-bit true-colour visual (the transparent
  // window's). Any other visual is left to GTK.
  GdkVisual* visual = gdk_window_get_visual(window);
  guint32 red = 0, green = 0, blue = 0;
  gdk_visual_get_red_pixel_details(visual, &red, nullptr, nullptr);
  gdk_visual_get_green_pixel_details(visual, &green, nullptr, nullptr);
  gdk_visual_get_blue_pixel_details(visual, &blue, nullptr, nullptr);
  if (gdk_visual_get_depth(visual) != 32 || red != 0xff0000 || green != 0xff00 || blue != 0xff) return false;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(area_, top, 0, 0, &x, &y)) return false;
  const int scale = std::max(1, gtk_widget_get_scale_factor(area_));
  const int width = cairo_image_surface_get_width(backdrop_) / scale;
  const int height = cairo_image_surface_get_height(backdrop_) / scale;

  cairo_surface_t** kept =
      cycle_index >= 0 && cycle_index < kIdleMarkCycleFrames ? &cycle_[static_cast<std::size_t>(cycle_index)] : nullptr;
  cairo_surface_t* box = kept ? *kept : nullptr;
  if (!box) {
    if (kept) {
      box = *kept = image_of_size(nullptr, width, height, scale);
    } else {
      box = composed_ = image_of_size(composed_, width, height, scale);
    }
    cairo_t* c = cairo_create(box);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c, backdrop_, 0, 0);
    cairo_paint(c);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
    draw_frame(c);
    cairo_destroy(c);
    cairo_surface_flush(box);
  }

  const Window xid = GDK_WINDOW_XID(window);
  if (!x_ || x_->window != xid) {
    x_ = std::make_unique<XTarget>();
    x_->display = GDK_WINDOW_XDISPLAY(window);
    x_->window = xid;
    XGCValues values{};
    values.graphics_exposures = False;
    x_->gc = XCreateGC(x_->display, xid, GCGraphicsExposures, &values);
  }
  XImage image{};
  image.width = cairo_image_surface_get_width(box);
  image.height = cairo_image_surface_get_height(box);
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(box));
  image.byte_order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = 32;
  image.bytes_per_line = cairo_image_surface_get_stride(box);
  image.bits_per_pixel = 32;
  image.red_mask = red;
  image.green_mask = green;
  image.blue_mask = blue;
  if (!XInitImage(&image)) return false;
  XPutImage(x_->display, xid, x_->gc, &image, 0, 0, x * scale, y * scale, static_cast<unsigned>(image.width),
            static_cast<unsigned>(image.height));
  XFlush(x_->display);
  return true;
}

void IdleMarkWidget::draw_frame(cairo_t* cr) const {
  if (!slot_) return;
  // The slot's centre, at its own fractional offset inside the widget.
  const double cx = slot_->x - std::floor(slot_->x) + slot_->width / 2;
  const double cy = slot_->y - std::floor(slot_->y) + slot_->height / 2;
  const double alpha = slot_->opacity;
  cairo_save(cr);
  cairo_set_line_width(cr, app::kIdleRingLine);
  for (const app::IdleRing& ring : frame_.rings) {
    if (ring.opacity <= 0) continue;
    cairo_set_source_rgba(cr, kAccentR, kAccentG, kAccentB, ring.opacity * alpha);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, ring.diameter / 2, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  // The mark: its 24-unit box scaled to its size, centred.
  const double unit = frame_.mark_size / app::kIdleMarkBox;
  cairo_translate(cr, cx - frame_.mark_size / 2, cy - frame_.mark_size / 2);
  cairo_scale(cr, unit, unit);
  cairo_set_line_width(cr, app::kIdleMarkStroke);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_new_path(cr);
  for (const app::MarkStroke& s : app::kIdleMarkStrokes) {
    cairo_move_to(cr, s.x, s.y0);
    cairo_line_to(cr, s.x, s.y1);
  }
  cairo_set_source_rgba(cr, kAccentR, kAccentG, kAccentB, frame_.mark_opacity * alpha);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace quor::platform::gtk
