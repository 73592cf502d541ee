#pragma once
// The idle capsule's mark and rings as a GTK widget laid over the window's
// web view (see app/idle_mark.h for why it is not drawn by the page). The
// page places it in the slot it keeps empty. While it is placed, moving and
// on screen, a timer shows a new frame every kIdleMarkStepMs; when it is
// hidden, still (reduced motion) or its window is not mapped, no timer runs.
// Pointer events pass through it to the page.
//
// A frame of the timer does not go through GTK's drawing of the window: that
// draws the web view under the box again and costs the program and the X
// server about a millisecond a frame. The widget keeps what lies under its
// box from GTK's last drawing of it, draws the frame over a copy of that,
// and puts the box straight into the window: one image request to the X
// server, which answers nothing. The motion repeats every 3 s, so the boxes
// of one cycle are kept and shown again until the backdrop changes.
// Whenever GTK draws the box (the page changed under it, the window was
// exposed), the kept backdrop is taken again.
//
// Thread safety: main thread only. The overlay owns the widget; the object
// must not outlive the overlay's window.

#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/idle_mark.h"
#include "app/page_slot.h"

namespace quor::platform::gtk {

// The time between frames while the mark moves: 5 a second, a whole number
// of frames in its cycle. Every frame wakes the program and the X server,
// and a wake-up costs each of them some tenths of a millisecond of CPU
// whatever it draws, so the frame rate is what the capsule costs all day.
// At this rate a ring grows by under a pixel a frame.
inline constexpr int kIdleMarkStepMs = 200;
static_assert(static_cast<int>(app::kIdleCycleMs) % kIdleMarkStepMs == 0);
inline constexpr int kIdleMarkCycleFrames = static_cast<int>(app::kIdleCycleMs) / kIdleMarkStepMs;

class IdleMarkWidget {
 public:
  // Adds the (hidden) mark to `overlay`, above its main child.
  explicit IdleMarkWidget(GtkOverlay* overlay);
  ~IdleMarkWidget();
  IdleMarkWidget(const IdleMarkWidget&) = delete;
  IdleMarkWidget& operator=(const IdleMarkWidget&) = delete;

  // Shows the mark in `slot`, or hides it with nullopt. The motion starts
  // from its beginning when the mark appears.
  void place(const std::optional<app::PageSlot>& slot);

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static void on_map_changed(GtkWidget*, gpointer self);
  static void on_unrealize(GtkWidget*, gpointer self);
  static gboolean on_tick(gpointer self);
  // The rings and the mark of frame_, in the widget's coordinates.
  void draw_frame(cairo_t* cr) const;
  // Keeps what GTK has drawn under the box so far in this drawing (`cr`).
  void keep_backdrop(cairo_t* cr);
  // Shows frame_ over the backdrop straight in the window; false when it
  // cannot (no whole backdrop, not on X11), and GTK must draw it. The box
  // is kept as frame `cycle_index` of the cycle (none when negative).
  bool put_frame(int cycle_index);
  // Forgets the boxes drawn over the backdrop.
  void clear_cycle();
  // Starts or stops the timer as the mark's state asks.
  void update_timer();
  // The frame of now; shown when it looks different.
  void advance();
  void drop_surfaces();

  GtkWidget* area_ = nullptr;  // owned by the overlay; null once destroyed
  std::optional<app::PageSlot> slot_;
  gint64 start_us_ = 0;  // when the mark appeared
  guint timer_ = 0;
  app::IdleMarkFrame frame_ = app::still_idle_mark_frame();
  // What lies under the box (device pixels of the box's size), whole when
  // GTK has drawn all of it since the box last moved or showed.
  cairo_surface_t* backdrop_ = nullptr;
  bool backdrop_whole_ = false;
  cairo_surface_t* composed_ = nullptr;  // the backdrop with a frame over it
  // The boxes of one cycle, by frame; null until drawn.
  std::vector<cairo_surface_t*> cycle_ = std::vector<cairo_surface_t*>(kIdleMarkCycleFrames, nullptr);
  struct XTarget;  // the toplevel's X window
  std::unique_ptr<XTarget> x_;
};

}  // namespace quor::platform::gtk
