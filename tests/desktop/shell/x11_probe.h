#pragma once
// Looks at the X display the way a user would: which top-level windows are
// mapped, their titles and sizes; and asks a window to close as the window
// manager's close button does.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quor::test {

struct XWindowInfo {
  Window id = 0;
  std::string title;
  bool viewable = false;
  int x = 0, y = 0;  // the client area's top-left corner on the root window
  int width = 0, height = 0;
};

class X11Probe {
 public:
  X11Probe() : display_(XOpenDisplay(nullptr)) {
    // Windows come and go while the tree is walked: a request on a window
    // that just vanished fails, which is no reason to end the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~X11Probe() {
    if (display_) XCloseDisplay(display_);
  }
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;
  explicit operator bool() const { return display_ != nullptr; }

  // Client windows (those with a WM_STATE or a title) whose title equals
  // `title`, anywhere below the root.
  std::vector<XWindowInfo> find(const std::string& title) {
    std::vector<XWindowInfo> out;
    walk(DefaultRootWindow(display_), title, out);
    return out;
  }

  std::optional<XWindowInfo> find_viewable(const std::string& title) {
    for (auto& w : find(title))
      if (w.viewable) return w;
    return std::nullopt;
  }

  // Polls until `pred` holds or `timeout` passes.
  static bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(step);
    }
    return pred();
  }

  // WM_DELETE_WINDOW, as a window manager sends for its close button.
  void request_close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &ev);
    XFlush(display_);
  }

  void move_resize(Window w, int x, int y, int width, int height) {
    XMoveResizeWindow(display_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
  }

 private:
  void walk(Window w, const std::string& title, std::vector<XWindowInfo>& out) {
    char* name = nullptr;
    if (XFetchName(display_, w, &name) && name) {
      std::string n = name;
      XFree(name);
      if (n == title) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, w, &a)) {
          XWindowInfo info{w, n, a.map_state == IsViewable, 0, 0, a.width, a.height};
          Window child;
          XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &info.x, &info.y, &child);
          out.push_back(info);
        }
      }
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return;
    std::vector<Window> kids(children, children + n);
    if (children) XFree(children);
    for (Window c : kids) walk(c, title, out);
  }

  Display* display_;
};

}  // namespace quor::test
