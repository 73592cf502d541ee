#pragma once
// What the program's start-up and handlers need from the desktop shell: the
// labelled web-view windows, the tray icon, the exit of the main loop. The
// GTK implementation lives in platform/linux/gtk; unit tests use fakes.
//
// Thread safety: every interface here is main-thread only. Code on other
// threads goes through runtime::UiThread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_slot.h"
#include "app/window_shape.h"
#include "core/error.h"

namespace quor::app {

inline constexpr std::string_view kProductName = "Quor Dive";
inline constexpr std::string_view kVersion = "0.7.11";

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The monitor a window is on: its size in physical pixels and its scale
// factor (physical pixels per logical pixel).
struct Monitor {
  Point position;
  Size size;
  double scale_factor = 1.0;
};

class Window {
 public:
  virtual ~Window() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual Result<bool> is_visible() = 0;
  [[nodiscard]] virtual Status show() = 0;
  [[nodiscard]] virtual Status hide() = 0;
  // Raises the window and gives it the keyboard focus.
  [[nodiscard]] virtual Status focus() = 0;

  // Geometry in physical pixels: the outer frame's top-left corner and the
  // inner (client) area's size.
  [[nodiscard]] virtual Result<Point> outer_position() = 0;
  [[nodiscard]] virtual Result<Size> inner_size() = 0;
  [[nodiscard]] virtual Status set_outer_position(Point p) = 0;
  [[nodiscard]] virtual Status set_inner_size(Size s) = 0;

  // For the page: size and position in logical pixels, the start of a drag
  // with the pointer, and the monitor the window is on.
  [[nodiscard]] virtual Status set_logical_size(double width, double height) = 0;
  [[nodiscard]] virtual Status set_logical_position(double x, double y) = 0;
  [[nodiscard]] virtual Status start_dragging() = 0;
  [[nodiscard]] virtual Result<Monitor> current_monitor() = 0;

  // The level meter the program draws over the page (a window made with
  // one; any other refuses): shown in `slot`, or hidden with nullopt.
  [[nodiscard]] virtual Status set_level_meter(const std::optional<PageSlot>& slot) = 0;
  // The same for the idle mark (the logo mark and its rings).
  [[nodiscard]] virtual Status set_idle_mark(const std::optional<PageSlot>& slot) = 0;

  // The part of the window that shows and takes the pointer while the
  // screen draws no transparency (no compositor: transparent pixels would be
  // black), in logical pixels; nullopt is the whole window. While the screen
  // is composited the whole window shows, transparent where the page is.
  [[nodiscard]] virtual Status set_visible_shape(const std::optional<RoundedBox>& box) = 0;
  // While `on`, the window holds the pointer and the keyboard as an open
  // menu does: a press outside it, Escape, or another program taking them
  // back ends the hold and sends "window:dismiss" to the window's page.
  // Fails when the window is not shown or the hold cannot be taken.
  [[nodiscard]] virtual Status set_popup_grab(bool on) = 0;

  // The colour (0xRRGGBB) the window shows where its page has drawn nothing
  // yet: before the page's first frame at start.
  virtual void set_background(std::uint32_t rgb) = 0;

  // The close request (the window manager's close button). The handler
  // returns true to cancel the close; without a handler the window closes and
  // is gone for good.
  virtual void set_close_handler(std::function<bool()> handler) = 0;
};

// One entry of the tray menu: a separator, or an item with an id and a label.
struct MenuEntry {
  std::string id;  // empty for a separator
  std::string label;
  [[nodiscard]] bool separator() const { return id.empty(); }
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Replaces the whole menu (menus are never edited in place).
  [[nodiscard]] virtual Status set_menu(const std::vector<MenuEntry>& menu) = 0;
  [[nodiscard]] virtual Status set_tooltip(const std::string& text) = 0;
};

struct TrayHandlers {
  std::function<void(const std::string& id)> on_menu;  // an item was chosen
  std::function<void()> on_activate;                   // the icon's own activation
};

class Shell {
 public:
  virtual ~Shell() = default;
  // The window with this label; null when it does not exist (never created,
  // or closed).
  [[nodiscard]] virtual Window* window(std::string_view label) = 0;
  // Whether the program's default window icon could be loaded.
  [[nodiscard]] virtual bool has_default_icon() const = 0;
  // The tray icon with the default window icon.
  [[nodiscard]] virtual Result<std::unique_ptr<TrayIcon>> create_tray(const std::vector<MenuEntry>& menu,
                                                                      const std::string& tooltip,
                                                                      TrayHandlers handlers) = 0;
  // Whether the desktop asks for dark colours (what the page's
  // "prefers-color-scheme: dark" follows).
  [[nodiscard]] virtual bool desktop_prefers_dark() const = 0;
  // Ends the main loop; the process exits with `code`.
  virtual void exit(int code) = 0;
};

}  // namespace quor::app
