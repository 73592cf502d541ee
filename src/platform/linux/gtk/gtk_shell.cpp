#include "platform/linux/gtk/gtk_shell.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib defines Status (and more) as macros; this file uses only GDK's X11
// time query.
#undef Status

#include <cmath>
#include <fstream>

#include "core/json_record.h"
#include "core/log.h"
#include "platform/linux/gtk/gobject_ptr.h"
#include "platform/linux/gtk/idle_mark_widget.h"
#include "platform/linux/gtk/indicator_tray.h"
#include "platform/linux/gtk/level_meter_widget.h"
#include "platform/linux/gtk/web_policy.h"

namespace quor::platform::gtk {

namespace {
constexpr std::string_view kTarget = "quor_varnu::shell";
constexpr const char* kIconName = "quor-dive";

// Delivers an event to the page: the page's bridge installs __quorEvent.
constexpr const char* kEmitScript = "if (window.__quorEvent) window.__quorEvent(event, payload);";
constexpr std::string_view kLevelEvent = "audio:volume";

// Runs the page's event listeners of `name` with the payload `json_text`.
void deliver(WebKitWebView* view, const char* name, const char* json_text);

// The pointer of the seat `w` is shown on, or null.
GdkDevice* pointer_of(GtkWidget* w) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Whether `pointer` holds its first button down.
bool first_button_held(GdkDevice* pointer, GtkWidget* w) {
  GdkModifierType state{};
  if (pointer) gdk_device_get_state(pointer, gtk_widget_get_window(w), nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

guint32 x_server_time(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (gw && GDK_IS_X11_WINDOW(gw)) return gdk_x11_get_server_time(gw);
  return GDK_CURRENT_TIME;
}

}  // namespace

// One window with its web view. Owned by the shell; the GTK widgets are owned
// by GTK (a toplevel lives until destroyed), so `window_` and `view_` are
// cleared when the window is destroyed and every operation then fails.
class ShellWindow final : public app::Window {
 public:
  ShellWindow(GtkShell::Impl& shell, std::string label) : shell_(shell), label_(std::move(label)) {}
  ~ShellWindow() override;

  const std::string& label() const override { return label_; }
  [[nodiscard]] bool alive() const { return window_ != nullptr; }
  WebKitWebView* view() const { return view_; }

  Result<bool> is_visible() override {
    if (!window_) return fail(gone());
    return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
  }
  Status show() override {
    if (!window_) return fail(gone());
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
  }
  Status hide() override {
    if (!window_) return fail(gone());
    end_grab(false);
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
  }
  Status focus() override {
    if (!window_) return fail(gone());
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) gtk_widget_realize(GTK_WIDGET(window_));
    gtk_window_present_with_time(window_, x_server_time(GTK_WIDGET(window_)));
    return {};
  }
  Result<app::Point> outer_position() override {
    if (!window_) return fail(gone());
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    int s = scale();
    return app::Point{x * s, y * s};
  }
  Result<app::Size> inner_size() override {
    if (!window_) return fail(gone());
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    int s = scale();
    return app::Size{static_cast<std::uint32_t>(std::max(0, w * s)), static_cast<std::uint32_t>(std::max(0, h * s))};
  }
  Status set_outer_position(app::Point p) override {
    if (!window_) return fail(gone());
    int s = scale();
    gtk_window_move(window_, p.x / s, p.y / s);
    return {};
  }
  Status set_inner_size(app::Size size) override {
    if (!window_) return fail(gone());
    int s = scale();
    gtk_window_resize(window_, std::max(1, static_cast<int>(size.width) / s),
                      std::max(1, static_cast<int>(size.height) / s));
    return {};
  }
  Status set_logical_size(double width, double height) override {
    if (!window_) return fail(gone());
    if (width < 1 || height < 1 || width > 100000 || height > 100000) return fail("window size out of range");
    int w = static_cast<int>(std::lround(width)), h = static_cast<int>(std::lround(height));
    if (fixed_size_)
      set_fixed_size(w, h);
    else
      gtk_window_resize(window_, w, h);
    return {};
  }
  Status set_logical_position(double x, double y) override {
    if (!window_) return fail(gone());
    if (std::fabs(x) > 1e6 || std::fabs(y) > 1e6) return fail("window position out of range");
    gtk_window_move(window_, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    return {};
  }
  Status start_dragging() override {
    if (!window_) return fail(gone());
    GdkDevice* pointer = pointer_of(GTK_WIDGET(window_));
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The move is counted from the press, as the window manager expects:
    // the pointer went some way before the page took the press for a drag,
    // and more while the request travelled here.
    if (press_ && first_button_held(pointer, GTK_WIDGET(window_))) {
      x = static_cast<int>(std::lround(press_->first));
      y = static_cast<int>(std::lround(press_->second));
    }
    press_.reset();
    int from_x = 0, from_y = 0;
    gtk_window_get_position(window_, &from_x, &from_y);
    const guint32 time = x_server_time(GTK_WIDGET(window_));
    gtk_window_begin_move_drag(window_, 1, x, y, time);
    release_view_button(pointer, time);
    watch_drop({from_x, from_y});
    return {};
  }
  Result<app::Monitor> current_monitor() override {
    if (!window_) return fail(gone());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor =
        gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return fail("no monitor");
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    int s = gdk_monitor_get_scale_factor(monitor);
    return app::Monitor{{r.x * s, r.y * s},
                        {static_cast<std::uint32_t>(r.width * s), static_cast<std::uint32_t>(r.height * s)},
                        static_cast<double>(s)};
  }
  Status set_level_meter(const std::optional<app::PageSlot>& slot) override {
    if (!window_) return fail(gone());
    if (!meter_) return fail("this window has no level meter");
    meter_->place(slot);
    return {};
  }
  Status set_idle_mark(const std::optional<app::PageSlot>& slot) override {
    if (!window_) return fail(gone());
    if (!idle_mark_) return fail("this window has no idle mark");
    idle_mark_->place(slot);
    return {};
  }
  Status set_visible_shape(const std::optional<app::RoundedBox>& box) override {
    if (!window_) return fail(gone());
    if (!transparent_) return fail("only a transparent window has a shape");
    shape_ = box;
    apply_shape();
    return {};
  }
  Status set_popup_grab(bool on) override {
    if (!window_) return fail(gone());
    if (!on) {
      end_grab(false);
      return {};
    }
    if (grabbed_) return {};
    GtkWidget* w = GTK_WIDGET(window_);
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw || !gtk_widget_get_mapped(w)) return fail("the window is not shown");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
    if (!seat) return fail("no pointer or keyboard");
    // Owner events: presses inside the program's own windows reach them as
    // usual; gtk_grab_add sends those outside this window here.
    const GdkGrabStatus status =
        gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr);
    if (status != GDK_GRAB_SUCCESS)
      return fail("the pointer and keyboard cannot be held (" + std::to_string(static_cast<int>(status)) + ")");
    gtk_grab_add(w);
    grabbed_ = true;
    return {};
  }
  void set_background(std::uint32_t rgb) override {
    if (!window_ || !view_) return;
    const GdkRGBA colour{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &colour);
    // The window too, for the moment before the view first draws.
    if (!background_css_) {
      background_css_ = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                     GTK_STYLE_PROVIDER(background_css_.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = fmt::format("window {{ background-color: #{:06x}; }}", rgb & 0xffffff);
    gtk_css_provider_load_from_data(background_css_.get(), css.c_str(), -1, nullptr);
  }
  void set_close_handler(std::function<bool()> handler) override { close_handler_ = std::move(handler); }
  // The window's own level meter, or null.
  LevelMeterWidget* level_meter() { return window_ ? meter_.get() : nullptr; }

  Status build(const WindowSpec& spec, WebKitWebView* related);
  // Starts loading the page unless `leader` is a window whose page has not
  // finished loading yet; it then starts this one when it has.
  void load_page(ShellWindow* leader);

 private:
  static std::string gone() { return "the window no longer exists"; }
  // A window the user cannot resize, at `width` × `height` logical pixels.
  void set_fixed_size(int width, int height) {
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(window_, width, height);
  }
  int scale() const { return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1; }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_ipc(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_grab_broken(GtkWidget*, GdkEvent*, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);
  // A leave to a part of the window cut out of its shape, or out of the
  // window: the page hears "window:pointer-out". The web view takes the
  // pointer for still being where it left, in the window, and after the
  // window changed its size or shape under a still pointer (the menu closed
  // with Escape) it took an earlier crossing for the leave and passes the
  // real one on to the page as nothing.
  static gboolean on_view_leave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  // Sets the window's shape (and input shape) to `shape_` while the screen
  // is not composited, else to the whole window. A shape that no longer
  // holds the pointer sends the page "window:pointer-out" too: X tells the
  // window only once the pointer moves.
  void apply_shape();
  // The window's point (x, y) lies in its rectangle but outside its shape.
  bool cut_out(double x, double y) const;
  // The window's point (x, y) lies outside its rectangle.
  bool beside(double x, double y) const;
  // Ends the popup grab; `dismissed`: the page hears "window:dismiss".
  void end_grab(bool dismissed);
  // Gives the web view the release of the first button while it is still
  // held. A window manager that moves the window takes the pointer with the
  // button down and keeps its release; the web view would take the button
  // for held on, and see the next press as a mere move.
  void release_view_button(GdkDevice* pointer, guint32 time);
  // Watches the window manager's move that start_dragging began from the
  // window's place `from`: once the first button is up and the window's
  // place holds still for one more look, the page hears "window:dragged"
  // with how far the window went ({x, y}, logical pixels). The window
  // manager keeps the release and tells no one the move ended.
  void watch_drop(std::pair<int, int> from);
  static gboolean on_drop_tick(gpointer self);
  void stop_watching_drop() {
    if (drop_watch_) g_source_remove(drop_watch_);
    drop_watch_ = 0;
  }
  static gboolean on_view_press(GtkWidget*, GdkEventButton* event, gpointer self);
  // Starts the pages that waited for this one (once).
  void release_followers();
  void open_external(const char* uri);

  GtkShell::Impl& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<GtkCssProvider> background_css_;
  gulong ipc_handler_ = 0;
  std::function<bool()> close_handler_;
  bool fixed_size_ = false;
  bool transparent_ = false;
  std::optional<app::RoundedBox> shape_;  // what shows without a compositor
  cairo_region_t* shaped_ = nullptr;      // the shape set on the window; null while it all shows
  GdkScreen* screen_ = nullptr;           // watched for composition changes
  gulong composited_handler_ = 0;
  bool grabbed_ = false;  // the popup grab is held
  std::string page_uri_;
  bool page_loaded_ = false;            // the first load has finished (or failed)
  std::vector<std::string> followers_;  // labels of windows waiting for this page
  std::unique_ptr<LevelMeterWidget> meter_;
  std::unique_ptr<IdleMarkWidget> idle_mark_;
  std::optional<std::pair<double, double>> press_;  // root place of the view's last press of the first button
  guint drop_watch_ = 0;                            // the timer of watch_drop, 0 when none runs
  std::pair<int, int> drag_from_;                   // the window's place when the move began
  std::optional<std::pair<int, int>> drop_seen_;    // the place its last tick read once the button was up
};

struct GtkShell::Impl {
  ShellConfig config;
  runtime::UiThread& ui;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitSettings> settings;
  GObjectPtr<GdkPixbuf> icon;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows;
  std::vector<std::string> order;  // labels in creation order
  int exit_code = 0;
  bool quitting = false;

  Impl(ShellConfig c, runtime::UiThread& u) : config(std::move(c)), ui(u) {}

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request);
  WebKitWebView* first_view() const {
    for (const auto& label : order) {
      auto it = windows.find(label);
      if (it != windows.end() && it->second->view()) return it->second->view();
    }
    return nullptr;
  }
};

ShellWindow::~ShellWindow() {
  if (content_manager_ && ipc_handler_) g_signal_handler_disconnect(content_manager_.get(), ipc_handler_);
  if (screen_ && composited_handler_) g_signal_handler_disconnect(screen_, composited_handler_);
  if (shaped_) cairo_region_destroy(shaped_);
  stop_watching_drop();
  if (window_) end_grab(false);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

Status ShellWindow::build(const WindowSpec& spec, WebKitWebView* related) {
  content_manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Each view has its own content manager, so a message names its window.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), "ipc", nullptr)) {
    return fail("cannot register the page's command bridge");
  }
  ipc_handler_ =
      g_signal_connect(content_manager_.get(), "script-message-with-reply-received::ipc", G_CALLBACK(on_ipc), this);

  GtkWidget* view;
  if (related) {
    // Shares the first view's web process: one process for both windows.
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", shell_.settings.get(),
                                   "user-content-manager", content_manager_.get(), nullptr));
  } else {
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.context.get(), "settings",
                                   shell_.settings.get(), "user-content-manager", content_manager_.get(), nullptr));
  }
  view_ = WEBKIT_WEB_VIEW(view);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(win);
  gtk_window_set_title(window_, spec.title.c_str());
  gtk_window_set_default_size(window_, spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!spec.resizable) {
    // Fixed by equal minimum and maximum hints rather than GTK's
    // non-resizable flag: a non-resizable GTK window never shrinks below the
    // size it has, and the capsule shrinks back after every state.
    fixed_size_ = true;
    set_fixed_size(spec.width, spec.height);
  }
  gtk_window_set_decorated(window_, spec.decorated);
  gtk_window_set_keep_above(window_, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, spec.skip_taskbar);
  if (!spec.focusable) {
    gtk_window_set_accept_focus(window_, FALSE);
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  if (spec.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (spec.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    g_signal_connect(win, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgba(cr, 0, 0, 0, 0);
                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                       cairo_paint(cr);
                       return FALSE;
                     }),
                     nullptr);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    transparent_ = true;
    screen_ = gtk_widget_get_screen(win);
    composited_handler_ = g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  }

  if (spec.page_overlays) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), view);
    meter_ = std::make_unique<LevelMeterWidget>(GTK_OVERLAY(overlay));
    idle_mark_ = std::make_unique<IdleMarkWidget>(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(win), overlay);
    gtk_widget_show(overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(win), view);
  }
  gtk_widget_show(view);

  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(win, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(win, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(win, "grab-broken-event", G_CALLBACK(on_grab_broken), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_press), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  if (spec.transparent) g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_view_leave), this);
  page_uri_ = std::string(kAppIndexUri) + spec.fragment;
  return {};
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  // Copy: the handler may replace itself.
  auto handler = w->close_handler_;
  return handler && handler() ? TRUE : FALSE;
}

void ShellWindow::load_page(ShellWindow* leader) {
  if (leader && leader->alive() && !leader->page_loaded_) {
    leader->followers_.push_back(label_);
    return;
  }
  if (view_) webkit_web_view_load_uri(view_, page_uri_.c_str());
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  // A page that starts afresh (a reload after a crash) places its meter
  // and mark again when it shows them.
  if (event == WEBKIT_LOAD_STARTED && w->meter_) w->meter_->place(std::nullopt);
  if (event == WEBKIT_LOAD_STARTED && w->idle_mark_) w->idle_mark_->place(std::nullopt);
  // A failed load also ends with FINISHED.
  if (event == WEBKIT_LOAD_FINISHED) w->release_followers();
}

void ShellWindow::apply_shape() {
  if (!window_ || !transparent_) return;
  GtkWidget* w = GTK_WIDGET(window_);
  if (shaped_) cairo_region_destroy(shaped_);
  shaped_ = nullptr;
  if (!shape_ || gdk_screen_is_composited(gtk_widget_get_screen(w))) {
    gtk_widget_shape_combine_region(w, nullptr);
    gtk_widget_input_shape_combine_region(w, nullptr);
    return;
  }
  shaped_ = cairo_region_create();
  for (const auto& r : app::rounded_box_pixels(*shape_)) {
    const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(shaped_, &rect);
  }
  gtk_widget_shape_combine_region(w, shaped_);
  gtk_widget_input_shape_combine_region(w, shaped_);

  GdkDevice* pointer = pointer_of(w);
  if (!view_ || !pointer || !gtk_widget_get_mapped(w)) return;
  double x = 0, y = 0;
  gdk_window_get_device_position_double(gtk_widget_get_window(w), pointer, &x, &y, nullptr);
  if (cut_out(x, y)) deliver(view_, "window:pointer-out", "null");
}

bool ShellWindow::beside(double x, double y) const {
  if (!window_) return false;
  GtkWidget* w = GTK_WIDGET(window_);
  return x < 0 || y < 0 || x >= gtk_widget_get_allocated_width(w) || y >= gtk_widget_get_allocated_height(w);
}

bool ShellWindow::cut_out(double x, double y) const {
  if (!shaped_ || !window_) return false;
  GtkWidget* w = GTK_WIDGET(window_);
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return !cairo_region_contains_point(shaped_, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

gboolean ShellWindow::on_view_leave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (event->detail != GDK_NOTIFY_INFERIOR && (w->cut_out(event->x, event->y) || w->beside(event->x, event->y)))
    deliver(w->view_, "window:pointer-out", "null");
  return FALSE;
}

void ShellWindow::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<ShellWindow*>(self)->apply_shape();
}

void ShellWindow::end_grab(bool dismissed) {
  if (!grabbed_) return;
  grabbed_ = false;
  GtkWidget* w = GTK_WIDGET(window_);
  gtk_grab_remove(w);
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w))) gdk_seat_ungrab(seat);
  if (dismissed && view_) deliver(view_, "window:dismiss", "null");
}

void ShellWindow::release_view_button(GdkDevice* pointer, guint32 time) {
  if (!view_) return;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!gw) return;
  double x = 0, y = 0;
  GdkModifierType state{};
  gdk_window_get_device_position_double(gw, pointer, &x, &y, &state);
  // Released already: the page has heard it.
  if (!(state & GDK_BUTTON1_MASK)) return;
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gw, &origin_x, &origin_y);
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(gw));
  release->button.send_event = TRUE;
  release->button.time = time;
  release->button.x = x;
  release->button.y = y;
  release->button.x_root = origin_x + x;
  release->button.y_root = origin_y + y;
  release->button.state = state;  // as X reports a release: the state before it
  release->button.button = 1;
  gdk_event_set_device(release, pointer);
  gdk_event_set_source_device(release, pointer);
  gtk_widget_event(GTK_WIDGET(view_), release);
  gdk_event_free(release);
}

gboolean ShellWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) w->press_.emplace(event->x_root, event->y_root);
  return FALSE;
}

void ShellWindow::watch_drop(std::pair<int, int> from) {
  stop_watching_drop();
  drag_from_ = from;
  drop_seen_.reset();
  // A few looks a second while the user holds the button; nothing runs
  // once the drop is told.
  drop_watch_ = g_timeout_add(30, on_drop_tick, this);
}

gboolean ShellWindow::on_drop_tick(gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (!w->window_ || !w->view_) {
    w->drop_watch_ = 0;
    return G_SOURCE_REMOVE;
  }
  GtkWidget* widget = GTK_WIDGET(w->window_);
  if (first_button_held(pointer_of(widget), widget)) {
    w->drop_seen_.reset();
    return G_SOURCE_CONTINUE;
  }
  // Asks the X server: the window manager may still be applying the last
  // motion it read before the release, so the place must hold for a tick.
  int x = 0, y = 0;
  gtk_window_get_position(w->window_, &x, &y);
  const std::pair<int, int> place{x, y};
  if (w->drop_seen_ != place) {
    w->drop_seen_ = place;
    return G_SOURCE_CONTINUE;
  }
  w->drop_watch_ = 0;
  const nlohmann::json moved{{"x", x - w->drag_from_.first}, {"y", y - w->drag_from_.second}};
  deliver(w->view_, "window:dragged", moved.dump().c_str());
  return G_SOURCE_REMOVE;
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (!w->grabbed_ || !w->window_) return FALSE;
  // A press inside the window is the page's.
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window_));
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  const double dx = event->x_root - x, dy = event->y_root - y;
  if (dx >= 0 && dy >= 0 && dx < gdk_window_get_width(gw) && dy < gdk_window_get_height(gw)) return FALSE;
  w->end_grab(true);
  return TRUE;
}

gboolean ShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (!w->grabbed_ || event->keyval != GDK_KEY_Escape) return FALSE;
  w->end_grab(true);
  return TRUE;
}

gboolean ShellWindow::on_grab_broken(GtkWidget*, GdkEvent*, gpointer self) {
  // Another program took the pointer or the keyboard, or the window went.
  static_cast<ShellWindow*>(self)->end_grab(true);
  return FALSE;
}

void ShellWindow::release_followers() {
  page_loaded_ = true;
  auto followers = std::move(followers_);
  followers_.clear();
  for (const auto& label : followers) {
    auto it = shell_.windows.find(label);
    if (it != shell_.windows.end()) it->second->load_page(nullptr);
  }
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  w->release_followers();
  if (w->content_manager_ && w->ipc_handler_) {
    g_signal_handler_disconnect(w->content_manager_.get(), w->ipc_handler_);
    w->ipc_handler_ = 0;
  }
  w->grabbed_ = false;  // GTK drops the grab with the window
  w->stop_watching_drop();
  w->window_ = nullptr;
  w->view_ = nullptr;
}

namespace {
// Holds a pending reply until the answer arrives on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void settle(PendingReply pending, bool ok, const nlohmann::json& value) {
  nlohmann::json envelope =
      ok ? nlohmann::json{{"ok", true}, {"value", value}} : nlohmann::json{{"ok", false}, {"error", value}};
  std::string text = quor::json::to_text(envelope);
  JSCValue* v = jsc_value_new_from_json(pending.context, text.c_str());
  if (v) {
    webkit_script_message_reply_return_value(pending.reply, v);
    g_object_unref(v);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, "the answer could not be converted");
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}
}  // namespace

gboolean ShellWindow::on_ipc(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  const char* uri = w->view_ ? webkit_web_view_get_uri(w->view_) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    log::warn(kTarget, "refused a command from a page not served by the program ({})", uri ? uri : "no page");
    webkit_script_message_reply_return_error_message(reply, "commands are refused for this page");
    return TRUE;
  }
  GCharPtr text(jsc_value_to_json(value, 0));
  nlohmann::json message = text ? nlohmann::json::parse(text.get(), nullptr, false) : nlohmann::json();
  if (!message.is_object() || !message.contains("name") || !message["name"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed command message");
    return TRUE;
  }
  nlohmann::json args = message.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();

  PendingReply pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  runtime::UiThread* ui = &w->shell_.ui;
  auto responder = std::make_shared<commands::Responder>([ui, pending](bool ok, nlohmann::json v) {
    ui->post([pending, ok, v = std::move(v)] { settle(pending, ok, v); });
  });
  commands::Invocation inv{message["name"].get<std::string>(), std::move(args), w->label_, std::move(responder)};
  if (w->shell_.config.on_invoke) {
    w->shell_.config.on_invoke(std::move(inv));
  } else {
    inv.responder->reject(commands::not_found_error(inv.name));
  }
  return TRUE;
}

void ShellWindow::open_external(const char* uri) {
  if (!uri || !shell_.config.opener) return;
  if (auto opened = shell_.config.opener->open_url(uri); !opened) {
    log::warn(kTarget, "cannot open a link: {}", opened.error().what());
  }
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links the page opens in a new window go to the desktop's handler.
    if (!uri || !is_app_uri(uri)) w->open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (uri && is_app_uri(uri)) return FALSE;
  log::debug(kTarget, "refused navigation to {}", uri ? uri : "(none)");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && !is_app_uri(uri)) w->open_external(uri);
  return nullptr;  // never a new web view
}

void ShellWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // A crashed page would leave a blank window: start it afresh.
  log::warn(kTarget, "the page's web process ended (reason {}); reloading", static_cast<int>(reason));
  webkit_web_view_reload(view);
}

void GtkShell::Impl::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<Impl*>(self)->serve(request);
}

void GtkShell::Impl::serve(WebKitURISchemeRequest* request) {
  auto not_found = [&](const char* what) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", what));
    webkit_uri_scheme_request_finish_error(request, error.get());
  };
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_uri(uri)) return not_found("unknown origin");
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = find_asset(config.assets, path ? path : "");
  if (!asset) return not_found("no such file");
  auto body = asset->brotli ? brotli_decompress({asset->data, asset->size})
                            : Result<std::string>(std::string(reinterpret_cast<const char*>(asset->data), asset->size));
  if (!body) {
    log::error(kTarget, "embedded file {} is unreadable: {}", asset->path, body.error().what());
    return not_found("unreadable file");
  }
  const std::size_t size = body->size();
  auto* heap = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  std::string mime(asset->mime);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type goes into the headers too: with "nosniff", WebKit reads a
  // stylesheet's type from them and applies no rule without it.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", config.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::vector<std::string> set_webkit_environment() {
  static constexpr const char* kOurs[] = {
      "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR",
      "WEBKIT_DISABLE_DMABUF_RENDERER",
  };
  std::vector<std::string> set;
  for (const char* name : kOurs) {
    // The user's own setting, whatever it is, stays and is passed on.
    if (g_getenv(name)) continue;
    g_setenv(name, "1", FALSE);
    set.emplace_back(name);
  }
  return set;
}

Result<std::unique_ptr<GtkShell>> GtkShell::create(ShellConfig config, runtime::UiThread& ui) {
  auto impl = std::make_unique<Impl>(std::move(config), ui);

  WebKitWebsiteDataManager* data_manager =
      impl->config.website_data_dir.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", impl->config.website_data_dir.c_str(),
                                            "base-cache-directory", impl->config.website_cache_dir.c_str(), nullptr);
  // WebKit's web and network processes measure their own memory on a timer
  // (every 30 s by default), which wakes them while the program idles in the
  // tray. WebKitGTK sets no upper bound on the interval (only > 0); a day
  // means never while the program idles, and stays far from the limits of
  // WebKit's timer arithmetic. The monitor in this process has a fixed
  // interval of up to 5 s that no API changes (set_webkit_environment turns
  // it off).
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, 24.0 * 60 * 60);
  webkit_website_data_manager_set_memory_pressure_settings(memory);  // network processes started from now on
  impl->context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, "memory-pressure-settings", memory, nullptr)));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data_manager);
  // The page is small and local: keep the web process's caches small.
  webkit_web_context_set_cache_model(impl->context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(impl->context.get(), scheme.c_str(), &Impl::on_scheme_request, impl.get(),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  impl->settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // Software drawing: the page is light, and a GPU process context costs
  // more memory than the drawing saves.
  webkit_settings_set_hardware_acceleration_policy(impl->settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(impl->settings.get(), g_getenv("QUOR_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(impl->settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(impl->settings.get(), FALSE);
  // Features the page never uses: nothing of theirs is set up in the web
  // process. Local storage stays on (the page keeps its language there).
  webkit_settings_set_enable_page_cache(impl->settings.get(), FALSE);
  webkit_settings_set_enable_html5_database(impl->settings.get(), FALSE);
  webkit_settings_set_enable_webgl(impl->settings.get(), FALSE);
  webkit_settings_set_enable_webaudio(impl->settings.get(), FALSE);
  webkit_settings_set_enable_media(impl->settings.get(), FALSE);
  webkit_settings_set_enable_mediasource(impl->settings.get(), FALSE);
  webkit_settings_set_enable_media_stream(impl->settings.get(), FALSE);
  webkit_settings_set_enable_encrypted_media(impl->settings.get(), FALSE);
  webkit_settings_set_enable_media_capabilities(impl->settings.get(), FALSE);
  webkit_settings_set_enable_webrtc(impl->settings.get(), FALSE);
  webkit_settings_set_enable_fullscreen(impl->settings.get(), FALSE);
  webkit_settings_set_enable_site_specific_quirks(impl->settings.get(), FALSE);

  if (!impl->config.icon_png.empty()) {
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GError* err = nullptr;
    if (gdk_pixbuf_loader_write(loader.get(), impl->config.icon_png.data(), impl->config.icon_png.size(), &err) &&
        gdk_pixbuf_loader_close(loader.get(), &err)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
        impl->icon = GObjectPtr<GdkPixbuf>::adopt(GDK_PIXBUF(g_object_ref(pixbuf)));
        gtk_window_set_default_icon(pixbuf);
      }
    } else {
      GErrorPtr owned(err);
      log::error(kTarget, "the program icon cannot be read: {}", err ? err->message : "unknown error");
    }
  }
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkShell::~GtkShell() {
  // Windows first: their views use the context and the settings.
  impl_->windows.clear();
}

Status GtkShell::add_window(const WindowSpec& spec) {
  if (impl_->windows.contains(spec.label)) return fail("a window with this label exists: " + spec.label);
  auto w = std::make_unique<ShellWindow>(*impl_, spec.label);
  if (auto built = w->build(spec, impl_->first_view()); !built) return built;
  ShellWindow* leader = nullptr;
  if (auto it = impl_->windows.find(spec.load_after); !spec.load_after.empty() && it != impl_->windows.end())
    leader = it->second.get();
  ShellWindow* added = impl_->windows.emplace(spec.label, std::move(w)).first->second.get();
  impl_->order.push_back(spec.label);
  added->load_page(leader);
  return {};
}

app::Window* GtkShell::window(std::string_view label) {
  auto it = impl_->windows.find(label);
  if (it == impl_->windows.end() || !it->second->alive()) return nullptr;
  return it->second.get();
}

bool GtkShell::has_default_icon() const {
  return static_cast<bool>(impl_->icon);
}

bool web_view_prefers_dark(bool prefer_dark_setting, const char* gtk_theme_env, std::string_view theme_name) {
  if (prefer_dark_setting) return true;
  const auto dark_name = [](std::string_view name) {
    return name.ends_with("-dark") || name.ends_with("-Dark") || name.ends_with(":dark");
  };
  if (gtk_theme_env) return dark_name(gtk_theme_env);
  return dark_name(theme_name);
}

bool GtkShell::desktop_prefers_dark() const {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  const GCharPtr owned(theme);
  return web_view_prefers_dark(prefer_dark, g_getenv("GTK_THEME"), theme ? theme : "");
}

Result<std::unique_ptr<app::TrayIcon>> GtkShell::create_tray(const std::vector<app::MenuEntry>& menu,
                                                             const std::string& tooltip, app::TrayHandlers handlers) {
  std::filesystem::path icon_dir = impl_->config.icon_dir;
  if (!icon_dir.empty() && impl_->icon) {
    // The tray host loads the icon by name from this folder.
    std::error_code ec;
    std::filesystem::create_directories(icon_dir, ec);
    std::ofstream out(icon_dir / (std::string(kIconName) + ".png"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(impl_->config.icon_png.data()),
              static_cast<std::streamsize>(impl_->config.icon_png.size()));
    if (!out) icon_dir.clear();
  }
  return create_indicator_tray(impl_->config.tray_id, icon_dir, kIconName, menu, tooltip, std::move(handlers));
}

void GtkShell::exit(int code) {
  impl_->exit_code = code;
  if (!impl_->quitting) {
    impl_->quitting = true;
    // Asked before the loop runs (a signal during start-up): run() then
    // returns at once.
    if (gtk_main_level() > 0) gtk_main_quit();
  }
}

int GtkShell::run() {
  if (!impl_->quitting) gtk_main();
  return impl_->exit_code;
}

namespace {
void deliver(WebKitWebView* view, const char* name, const char* json_text) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(name));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(json_text));
  webkit_web_view_call_async_javascript_function(view, kEmitScript, -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}
}  // namespace

void GtkShell::emit(std::string_view window, std::string_view event, nlohmann::json payload) {
  std::string label(window), name(event);
  const bool level = event == kLevelEvent && payload.is_number();
  const double value = level ? payload.get<double>() : 0;
  std::string text = quor::json::to_text(payload);
  runtime::post_to_ui(
      impl_->ui, std::weak_ptr<Impl>(impl_),
      [label = std::move(label), name = std::move(name), text = std::move(text), level, value](Impl& impl) {
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return;
        for (auto& [l, w] : impl.windows) {
          if (!label.empty() && l != label) continue;
          // Levels arrive 20 times a second while recording: a window that
          // draws its own meter takes them without a trip through the page.
          if (LevelMeterWidget* meter = level ? w->level_meter() : nullptr) {
            meter->feed(value);
            continue;
          }
          if (w->view()) deliver(w->view(), name.c_str(), text.c_str());
        }
      });
}

}  // namespace quor::platform::gtk
