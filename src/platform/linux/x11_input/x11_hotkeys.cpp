/*
 * Serves two separate paths from the X server to the pipeline. For an ordinary hotkey,
 * register_shortcut turns the key name into a key code and modifier mask and grabs it on the root
 * window; the listener thread in Impl::loop then turns key events into callbacks. Both sides share
 * one Display under Impl::mu, and an eventfd gets the thread out of its wait. For the
 * modifier-only hotkey, open_x11_key_state opens another connection and returns a source that its
 * caller asks for the state; there KeyRoles translates a bitmap of held keys into left and right
 * modifiers.
 */
#include "platform/linux/x11_input/x11_hotkeys.h"

#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/unique_handle.h"

extern "C" {
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
}
#undef Status

namespace quor::platform::x11 {

namespace {

constexpr const char* kTarget = "quor_varnu::pipeline";

// Works on names of physical keys. "KeyQ" gives XK_a + 16, which is XK_q: the lower-case symbol,
// as found on the unshifted level. "Digit7" gives XK_0 + 7. An unknown name gives NoSymbol, which
// register_shortcut refuses.
KeySym keysym_for_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key")) return XK_a + (code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit")) return XK_0 + (code[5] - '0');
  if (code.size() >= 2 && code[0] == 'F') {
    // "F12" gives n = 12 and so XK_F1 + 11. atoi yields 0 for text that is no number, so such
    // names, like "F0" and "F13", fail the range test and fall through to the table.
    int n = std::atoi(std::string(code.substr(1)).c_str());
    if (n >= 1 && n <= 12) return XK_F1 + (n - 1);
  }
  // The array size is written by hand, so a further pair needs a larger number.
  static const std::array<std::pair<std::string_view, KeySym>, 24> kNamed = {{
      {"Space", XK_space},
      {"Enter", XK_Return},
      {"Tab", XK_Tab},
      {"Escape", XK_Escape},
      {"Backspace", XK_BackSpace},
      {"Delete", XK_Delete},
      {"Insert", XK_Insert},
      {"Home", XK_Home},
      {"End", XK_End},
      {"PageUp", XK_Prior},
      {"PageDown", XK_Next},
      {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down},
      {"ArrowLeft", XK_Left},
      {"ArrowRight", XK_Right},
      {"Backquote", XK_grave},
      {"Minus", XK_minus},
      {"Equal", XK_equal},
      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright},
      {"Backslash", XK_backslash},
      {"Semicolon", XK_semicolon},
      {"Quote", XK_apostrophe},
      {"Comma", XK_comma},
  }};
  for (auto& [name, sym] : kNamed)
    if (name == code) return sym;
  if (code == "Period") return XK_period;
  if (code == "Slash") return XK_slash;
  return NoSymbol;
}

// When Xlib's own lookup finds nothing, tries the unshifted level of each of the four groups XKB
// allows, which finds a Latin letter that only a second layout has. The lowest matching key code
// wins; 0 means that no key has the symbol.
KeyCode keycode_in_any_group(Display* dpy, KeySym sym) {
  if (KeyCode kc = XKeysymToKeycode(dpy, sym)) return kc;
  int min = 0, max = 0;
  XDisplayKeycodes(dpy, &min, &max);
  for (int kc = min; kc <= max; ++kc)
    for (int group = 0; group < 4; ++group)
      if (XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), group, 0) == sym) return static_cast<KeyCode>(kc);
  return 0;
}

// The modifier mask that holds `sym` (Alt_L, Super_L, Num_Lock), or `fallback`.
unsigned modifier_mask_of(Display* dpy, KeySym sym, unsigned fallback) {
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (!map) return fallback;
  KeyCode kc = XKeysymToKeycode(dpy, sym);
  unsigned mask = fallback;
  // The map is eight rows of max_keypermod key codes, and row m stands for bit m. With 4 codes a
  // row, a match at index 13 is row 3, so the mask is 1 << 3, which is Mod1Mask. Unused slots hold
  // 0, hence the test of kc: a missing key would otherwise match them.
  for (int m = 0; m < 8 && kc; ++m)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[m * map->max_keypermod + k] == kc) mask = 1u << m;
  XFreeModifiermap(map);
  return mask;
}

using DisplayPtr = UniqueCPtr<Display, XCloseDisplay>;

}  // namespace

// Ctrl and Shift with "KeyA" give "Ctrl+Shift+A". The length tests limit the cut to single letters
// and digits, so other names stay whole.
std::string shortcut_label(const pipeline::Shortcut& s) {
  std::string out;
  if (s.modifiers.ctrl) out += "Ctrl+";
  if (s.modifiers.alt) out += "Alt+";
  if (s.modifiers.shift) out += "Shift+";
  if (s.modifiers.win) out += "Super+";
  std::string_view code = s.code;
  if (code.starts_with("Key") && code.size() == 4) code.remove_prefix(3);
  if (code.starts_with("Digit") && code.size() == 6) code.remove_prefix(5);
  return out + std::string(code);
}

// State shared by the registering threads and the listener. create() sets the callbacks, root and
// wake_fd before the thread starts and nothing changes them later, so they may be read without
// `mu`.
struct X11GlobalShortcuts::Impl {
  DisplayPtr dpy;
  // The XCB view of the same connection; dpy owns it, so it is not closed separately.
  xcb_connection_t* conn = nullptr;
  Window root = 0;
  UniqueFd wake_fd;
  pipeline::HotkeyCallbacks callbacks;
  std::mutex mu;  // guards every use of dpy
  // One entry for each lock-key combination grabbed, with the exact mask that the ungrab must
  // repeat.
  std::vector<std::pair<KeyCode, unsigned>> grabs;
  // 0 means that no shortcut is registered; X key codes start at 8.
  KeyCode grabbed_key = 0;
  bool down = false;  // listener thread only
  bool stopping = false;
  std::thread thread;

  // An eventfd takes exactly eight bytes. The result can be ignored: a write that fails because
  // the counter is full finds the descriptor readable already. Several wakes may merge into one.
  void wake() {
    std::uint64_t one = 1;
    (void)!::write(wake_fd.get(), &one, sizeof one);
  }

  void loop() {
    int fd = ConnectionNumber(dpy.get());
    for (;;) {
      // Edges are collected under the lock and delivered after it is released, so a callback may
      // register or unregister a shortcut without deadlocking on `mu`.
      std::vector<bool> edges;  // true: pressed
      {
        std::lock_guard lock(mu);
        if (stopping) return;
        // Empties Xlib's queue before the thread sleeps: events already read from the socket would
        // not make poll() return.
        while (XPending(dpy.get())) {
          XEvent ev;
          XNextEvent(dpy.get(), &ev);
          if (ev.type != KeyPress && ev.type != KeyRelease) continue;
          // While the hotkey is held its grab is active and other keys arrive here too. This also
          // drops events left over from an earlier shortcut.
          if (ev.xkey.keycode != grabbed_key || grabbed_key == 0) continue;
          // With detectable auto-repeat a held key repeats presses only.
          if (ev.type == KeyPress && !down) {
            // Press, repeated press, repeated press, release becomes one true and one false.
            down = true;
            edges.push_back(true);
          } else if (ev.type == KeyRelease && down) {
            down = false;
            edges.push_back(false);
          }
        }
      }
      for (bool pressed : edges) {
        auto& cb = pressed ? callbacks.on_pressed : callbacks.on_released;
        if (cb) cb();
      }
      // Waits without the lock, so other threads can use the display meanwhile. Any return, an
      // interrupted wait included, leads back to the test of `stopping`.
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        // Reading resets the counter to 0; without it every later poll() would return at once.
        std::uint64_t v;
        (void)!::read(wake_fd.get(), &v, sizeof v);
      }
    }
  }

  // The caller must hold `mu`. Clearing grabbed_key makes the loop discard events still queued for
  // the old key, and the flush sends the ungrabs now instead of with some later request.
  void ungrab_locked() {
    for (auto [kc, mods] : grabs) XUngrabKey(dpy.get(), kc, mods, root);
    grabs.clear();
    grabbed_key = 0;
    XFlush(dpy.get());
  }
};

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<X11GlobalShortcuts>> X11GlobalShortcuts::create(pipeline::HotkeyCallbacks callbacks) {
  auto impl = std::make_unique<Impl>();
  impl->dpy.reset(XOpenDisplay(nullptr));
  if (!impl->dpy) return fail("cannot open the X display");
  Bool supported = False;
  // Without this mode a held key sends release and press pairs, which the loop would report as
  // separate strokes. A refusal is only logged, and the hotkey still works.
  XkbSetDetectableAutoRepeat(impl->dpy.get(), True, &supported);
  if (!supported) log::warn(kTarget, "the X server cannot report held keys without repeats");
  impl->conn = XGetXCBConnection(impl->dpy.get());
  impl->root = DefaultRootWindow(impl->dpy.get());
  impl->wake_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->wake_fd) return fail("cannot create an event descriptor");
  impl->callbacks = std::move(callbacks);
  // The thread keeps a plain pointer: moving the unique_ptr leaves the Impl where it is, and the
  // destructor joins before it is freed. The thread starts last because it reads the fields set
  // above.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    pthread_setname_np(pthread_self(), "quor-hotkeys");
    raw->loop();
  });
  return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(impl)));
}

// `stopping` must be set before the wake, or the thread could use up the wake, see no stop and
// sleep again. Must not run inside a callback, where the thread would join itself.
X11GlobalShortcuts::~X11GlobalShortcuts() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    impl_->ungrab_locked();
  }
  impl_->wake();
  impl_->thread.join();
}

quor::Status X11GlobalShortcuts::register_shortcut(const pipeline::Shortcut& shortcut) {
  std::string label = shortcut_label(shortcut);
  std::lock_guard lock(impl_->mu);
  Display* dpy = impl_->dpy.get();
  // The old shortcut goes first, so at most one is active and a failure below leaves none.
  impl_->ungrab_locked();
  KeySym sym = keysym_for_code(shortcut.code);
  KeyCode kc = sym == NoSymbol ? 0 : keycode_in_any_group(dpy, sym);
  if (!kc) return fail(fmt::format("Hotkey {}: no key on this keyboard", label));

  unsigned mods = 0;
  if (shortcut.modifiers.ctrl) mods |= ControlMask;
  if (shortcut.modifiers.shift) mods |= ShiftMask;
  // Ctrl and Shift have fixed bits, but Alt, Super and Num Lock sit on whichever Mod bit the
  // keyboard map gives them, so these are looked up.
  if (shortcut.modifiers.alt) mods |= modifier_mask_of(dpy, XK_Alt_L, Mod1Mask);
  if (shortcut.modifiers.win) mods |= modifier_mask_of(dpy, XK_Super_L, Mod4Mask);
  unsigned num_lock = modifier_mask_of(dpy, XK_Num_Lock, Mod2Mask);

  // A passive grab matches the modifier state exactly, so the lock keys need grabs of their own.
  // Ctrl+Alt with Alt on Mod1 is 4 | 8 = 12; with Num Lock on Mod2 the four masks are 12, 14, 28
  // and 30.
  for (unsigned extra : {0u, unsigned(LockMask), num_lock, unsigned(LockMask) | num_lock}) {
    // A checked request hands a refusal back here instead of to Xlib's
    // process-wide error handler.
    auto cookie =
        xcb_grab_key_checked(impl_->conn, 0, static_cast<xcb_window_t>(impl_->root),
                             static_cast<uint16_t>(mods | extra), kc, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits for the server's answer to this one request. If a later combination is refused, the
    // grabs already made are undone, so the hotkey never works only in some lock states.
    if (UniqueCPtr<xcb_generic_error_t> err{xcb_request_check(impl_->conn, cookie)}) {
      int code = err->error_code;
      impl_->ungrab_locked();
      if (code == XCB_ACCESS) return fail(fmt::format("Hotkey {} is already in use by another program", label));
      return fail(fmt::format("Hotkey {} could not be registered (X error {})", label, code));
    }
    impl_->grabs.emplace_back(kc, mods | extra);
  }
  // Set once all four grabs hold. The loop cannot run between them, because `mu` is held
  // throughout.
  impl_->grabbed_key = kc;
  impl_->wake();  // events may have been queued while we waited for the grabs
  return {};
}

// The listener thread stays alive and waits for the next registration. With nothing grabbed, no
// state changes.
void X11GlobalShortcuts::unregister_all() {
  std::lock_guard lock(impl_->mu);
  impl_->ungrab_locked();
}

namespace {

// What each key code is to the modifier watcher, from the key's own symbol
// (first group, first level).
class KeyRoles {
 public:
  explicit KeyRoles(Display* dpy) { rebuild(dpy); }

  void rebuild(Display* dpy) {
    // Cleared first, so a key code outside the new range keeps no role from the old mapping.
    roles_.fill(Role::Other);
    int min = 0, max = 0;
    XDisplayKeycodes(dpy, &min, &max);
    for (int kc = min; kc <= max && kc < 256; ++kc) {
      Role r = Role::Other;
      switch (XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), 0, 0)) {
        case XK_Control_L: r = Role::LeftCtrl; break;
        case XK_Control_R: r = Role::RightCtrl; break;
        case XK_Alt_L: r = Role::LeftAlt; break;
        case XK_Alt_R:
        case XK_ISO_Level3_Shift: r = Role::RightAlt; break;  // AltGr
        case XK_Shift_L: r = Role::LeftShift; break;
        case XK_Shift_R: r = Role::RightShift; break;
        case XK_Super_L: r = Role::LeftWin; break;
        case XK_Super_R: r = Role::RightWin; break;
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_Hyper_L:
        // Ignored differs from Other: a held Meta or Hyper key counts neither as a modifier nor as
        // another key being down.
        case XK_Hyper_R: r = Role::Ignored; break;
        default: break;
      }
      roles_[kc] = r;
    }
  }

  // The modifier state of a set of keys that are down (bit per key code, as
  // XQueryKeymap gives it).
  [[nodiscard]] pipeline::ModifierKeys keys(const std::array<char, 32>& down) const {
    pipeline::ModifierKeys k;
    for (int kc = 8; kc < 256; ++kc) {
      // Key code 37 is bit 5 of byte 4. Codes below 8 do not occur in X.
      if (!(down[kc / 8] & (1 << (kc % 8)))) continue;
      switch (roles_[kc]) {
        case Role::LeftCtrl: k.left_ctrl = true; break;
        case Role::RightCtrl: k.right_ctrl = true; break;
        case Role::LeftAlt: k.left_alt = true; break;
        case Role::RightAlt: k.right_alt = true; break;
        case Role::LeftShift: k.left_shift = true; break;
        case Role::RightShift: k.right_shift = true; break;
        case Role::LeftWin: k.left_win = true; break;
        case Role::RightWin: k.right_win = true; break;
        case Role::Ignored: break;
        case Role::Other: k.other_key_down = true; break;
      }
    }
    return k;
  }

 private:
  // Other comes first, so a zero-initialised table means Other throughout.
  enum class Role { Other, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftShift, RightShift, LeftWin, RightWin, Ignored };
  std::array<Role, 256> roles_{};
};

// Polls the key state (XQueryKeymap): where the X server cannot report key
// events.
class X11KeyState final : public pipeline::KeyStateSource {
 public:
  // Uses dpy_, as the parameter has been moved from by then. This relies on dpy_ being declared
  // before roles_.
  explicit X11KeyState(DisplayPtr dpy) : dpy_(std::move(dpy)), roles_(dpy_.get()) {}

  pipeline::ModifierKeys poll() override {
    std::array<char, 32> down{};
    XQueryKeymap(dpy_.get(), down.data());
    return roles_.keys(down);
  }

 private:
  DisplayPtr dpy_;
  KeyRoles roles_;
};

// Follows the keyboard through XInput 2 raw key events on the root window:
// they need no grab and come from every application, and the connection is
// silent while no key moves. The key state is read once (XQueryKeymap) when
// listening starts and then kept up to date from the events.
class X11KeyEvents final : public pipeline::KeyStateSource {
 public:
  static Result<std::unique_ptr<X11KeyEvents>> create(DisplayPtr dpy, int xi_opcode) {
    Window root = DefaultRootWindow(dpy.get());
    // Each event type is one bit of this mask. Selecting on the master devices gives one event per
    // key stroke, where selecting on all devices would also bring the one from the physical
    // keyboard.
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(dpy.get(), root, &mask, 1);
    XSync(dpy.get(), False);  // selected before the state is read: no change falls between
    UniqueFd wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_fd) return fail("cannot create an event descriptor");
    return std::unique_ptr<X11KeyEvents>(new X11KeyEvents(std::move(dpy), xi_opcode, std::move(wake_fd)));
  }

  // Call this before next_change(): it loads the keys already held and sets the state that later
  // changes are compared with. Without it, a key pressed earlier would count as up.
  pipeline::ModifierKeys poll() override {
    XQueryKeymap(dpy_.get(), down_.data());
    last_ = roles_.keys(down_);
    return last_;
  }

  bool reports_changes() const override { return true; }

  // Blocks until the modifier state differs from last_. Returns nothing when interrupted, when
  // waiting fails or when the connection is lost.
  std::optional<pipeline::ModifierKeys> next_change() override {
    Display* dpy = dpy_.get();
    const int fd = ConnectionNumber(dpy);
    for (;;) {
      // XPending reads what the socket holds, so the poll below only
      // returns for new bytes.
      while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        take(ev);
      }
      // Compared only after the queue is empty, so a press and release that arrive together cancel
      // out. A second letter pressed while one is held changes down_ but not the result, so it is
      // not reported.
      if (auto keys = roles_.keys(down_); keys != last_) {
        last_ = keys;
        return keys;
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        // A signal is no reason to stop; any other failure ends the listening.
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (fds[1].revents & POLLIN) return std::nullopt;  // interrupted; the descriptor stays readable
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return std::nullopt;
    }
  }

  // Touches only the eventfd and not the Display, so another thread may call it without a lock.
  // Nothing reads the counter back, so an interrupt sent before the wait begins is not lost, and
  // each later wait ends at once too.
  void interrupt() override {
    std::uint64_t one = 1;
    (void)!::write(wake_fd_.get(), &one, sizeof one);
  }

 private:
  X11KeyEvents(DisplayPtr dpy, int xi_opcode, UniqueFd wake_fd)
      : dpy_(std::move(dpy)), roles_(dpy_.get()), xi_opcode_(xi_opcode), wake_fd_(std::move(wake_fd)) {}

  void take(XEvent& ev) {
    if (ev.type == MappingNotify) {
      // Another keyboard layout: the key codes may mean other keys now.
      XRefreshKeyboardMapping(&ev.xmapping);
      // down_ is kept, since it goes by key code; only the meaning of the codes has changed.
      roles_.rebuild(dpy_.get());
      return;
    }
    XGenericEventCookie* cookie = &ev.xcookie;
    // Generic events are shared by extensions, hence the opcode test. XGetEventData comes last, so
    // its data exists only when all tests pass and is then released by XFreeEventData below.
    if (ev.type != GenericEvent || cookie->extension != xi_opcode_ || !XGetEventData(dpy_.get(), cookie)) return;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      const int kc = static_cast<const XIRawEvent*>(cookie->data)->detail;
      // Keeps the index inside the 32 bytes of down_. A repeated press sets a bit that is already
      // set, and so causes no change.
      if (kc >= 8 && kc < 256) {
        const char bit = static_cast<char>(1 << (kc % 8));
        if (cookie->evtype == XI_RawKeyPress)
          down_[kc / 8] |= bit;
        else
          down_[kc / 8] &= static_cast<char>(~bit);
      }
    }
    XFreeEventData(dpy_.get(), cookie);
  }

  DisplayPtr dpy_;
  KeyRoles roles_;
  int xi_opcode_;
  UniqueFd wake_fd_;
  std::array<char, 32> down_{};  // bit per key code, as XQueryKeymap gives it
  pipeline::ModifierKeys last_;  // the state last returned
};

// The XInput major opcode when the server has XInput 2.1 or later (raw
// events for every client, grabs or not); nothing otherwise.
std::optional<int> xinput2_opcode(Display* dpy) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  // Goes in as the version wanted and comes back as the one the server offers. An answer of 2.0
  // fails the test below, and the caller turns to polling.
  int major = 2, minor = 1;
  if (XIQueryVersion(dpy, &major, &minor) != Success) return std::nullopt;
  if (major < 2 || (major == 2 && minor < 1)) return std::nullopt;
  return opcode;
}

}  // namespace

Result<std::unique_ptr<pipeline::KeyStateSource>> open_x11_key_state() {
  DisplayPtr dpy(XOpenDisplay(nullptr));
  if (!dpy) return fail("cannot open the X display");
  if (auto opcode = xinput2_opcode(dpy.get())) {
    // The connection moves into the source. If create() fails it is closed with it, and the error
    // is returned without trying the polling source.
    auto events = X11KeyEvents::create(std::move(dpy), *opcode);
    if (!events) return fail(events.error());
    return std::unique_ptr<pipeline::KeyStateSource>(std::move(*events));
  }
  log::warn(kTarget,
            "the X server has no XInput 2.1 key events: the modifier-only hotkey is read by polling the keyboard "
            "every 16 ms");
  // This source does not override reports_changes(), so its caller has to call poll() itself.
  return std::unique_ptr<pipeline::KeyStateSource>(new X11KeyState(std::move(dpy)));
}

}  // namespace quor::platform::x11
