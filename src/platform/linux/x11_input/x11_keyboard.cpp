#include "platform/linux/x11_input/x11_keyboard.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/log.h"
#include "core/unicode.h"
#include "core/unique_handle.h"

extern "C" {
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xdo.h>
}
#undef Status

namespace quor::platform::x11 {

namespace {

constexpr const char* kTarget = "quor_varnu::output";
// Pause between the keys of a mapped run, in microseconds (libxdo's unit).
constexpr useconds_t kKeyDelayUs = 1000;
// After a keymap change, clients need a moment to load the new map before
// its keys arrive, and again before the map is taken back.
constexpr std::chrono::milliseconds kAfterRemap{20};
constexpr std::chrono::milliseconds kBeforeRestore{40};

KeySym keysym_for(output::Key key) {
  switch (key.kind) {
    case output::Key::Kind::Control: return XK_Control_L;
    case output::Key::Kind::Shift: return XK_Shift_L;
    case output::Key::Kind::Alt: return XK_Alt_L;
    case output::Key::Kind::Meta: return XK_Super_L;
    case output::Key::Kind::Return: return XK_Return;
    case output::Key::Kind::Character: break;
  }
  if (key.ch < 0x100) return key.ch;
  return 0x01000000 | key.ch;
}

// The keysym that types a character: Latin-1 as itself, control characters
// by their keys, everything else by its Unicode keysym.
KeySym keysym_for_char(char32_t cp) {
  if (cp == '\t') return XK_Tab;
  if (cp == '\r') return XK_Return;
  if (cp == '\n') return XK_Return;
  if (cp < 0x20 || cp == 0x7f) return NoSymbol;
  if (cp < 0x100) return cp;
  return 0x01000000 | cp;
}

using XdoPtr = UniqueCPtr<xdo_t, xdo_free>;  // also closes its display

class X11Keyboard final : public output::KeyboardSynth {
 public:
  explicit X11Keyboard(XdoPtr xdo) : xdo_(std::move(xdo)), dpy_(xdo_->xdpy) {
    for (int i = 0; i < xdo_->charcodes_len; ++i) {
      const charcodemap_t& c = xdo_->charcodes[i];
      if (!c.needs_binding && c.key) mapped_.insert(static_cast<char32_t>(c.key));
    }
  }

  ~X11Keyboard() override {
    for (KeyCode kc : held_) XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
    XSync(dpy_, False);
  }

  quor::Status key(output::Key key, output::Direction direction) override {
    KeyCode kc = keycode_for(keysym_for(key));
    if (!kc) return fail("no key on this keyboard produces " + output::key_name(key));
    if (direction != output::Direction::Release) XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
    if (direction != output::Direction::Press) XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
    if (direction == output::Direction::Press) held_.insert(kc);
    if (direction == output::Direction::Release) held_.erase(kc);
    XSync(dpy_, False);
    return {};
  }

  quor::Status text(std::string_view text) override {
    auto chars = unicode::decode(text);
    std::size_t i = 0;
    while (i < chars.size()) {
      bool mapped = is_mapped(chars[i].cp);
      std::size_t j = i;
      while (j < chars.size() && is_mapped(chars[j].cp) == mapped) ++j;
      std::size_t from = chars[i].offset;
      std::size_t to = j < chars.size() ? chars[j].offset : text.size();
      if (mapped) {
        std::string run(text.substr(from, to - from));
        if (xdo_enter_text_window(xdo_.get(), CURRENTWINDOW, run.c_str(), kKeyDelayUs) != 0)
          return fail("typing through XTest failed");
      } else {
        std::vector<char32_t> cps;
        for (std::size_t k = i; k < j; ++k) cps.push_back(chars[k].cp);
        if (auto r = type_remapped(cps); !r) return r;
      }
      i = j;
    }
    XSync(dpy_, False);
    return {};
  }

 private:
  bool is_mapped(char32_t cp) const {
    // xdo types these through Return and Tab itself.
    if (cp == '\t') return true;
    return mapped_.contains(cp);
  }

  KeyCode keycode_for(KeySym sym) const {
    if (KeyCode kc = XKeysymToKeycode(dpy_, sym)) return kc;
    // Look through every group: 'v' may live only in a second layout.
    int min = 0, max = 0;
    XDisplayKeycodes(dpy_, &min, &max);
    for (int kc = min; kc <= max; ++kc)
      for (int group = 0; group < 4; ++group)
        for (int level = 0; level < 2; ++level)
          if (XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(kc), group, level) == sym) return static_cast<KeyCode>(kc);
    return 0;
  }

  // The longest run of keycodes that carry no symbol at all.
  std::pair<int, int> spare_keycodes() const {
    int min = 0, max = 0;
    XDisplayKeycodes(dpy_, &min, &max);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(min), max - min + 1, &per);
    if (!map) return {0, 0};
    int best_first = 0, best_len = 0, first = 0, len = 0;
    for (int kc = min; kc <= max; ++kc) {
      bool empty = true;
      for (int c = 0; c < per; ++c)
        if (map[(kc - min) * per + c] != NoSymbol) empty = false;
      if (empty) {
        if (len == 0) first = kc;
        if (++len > best_len) {
          best_len = len;
          best_first = first;
        }
      } else {
        len = 0;
      }
    }
    XFree(map);
    return {best_first, std::min(best_len, 64)};
  }

  quor::Status type_remapped(const std::vector<char32_t>& cps) {
    auto [first, count] = spare_keycodes();
    if (count == 0) return fail("no spare key to type characters outside the keyboard layout");
    int per = 0;
    {
      int min = 0, max = 0;
      XDisplayKeycodes(dpy_, &min, &max);
      KeySym* probe = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(first), 1, &per);
      if (probe) XFree(probe);
      if (per <= 0) per = 2;
    }
    std::size_t i = 0;
    while (i < cps.size()) {
      // A batch: as many characters as fit the spare keys with repeats shared.
      std::vector<KeySym> syms;
      std::vector<KeyCode> codes;
      std::size_t j = i;
      for (; j < cps.size(); ++j) {
        KeySym s = keysym_for_char(cps[j]);
        if (s == NoSymbol) {
          codes.push_back(0);  // an untypeable control character is skipped
          continue;
        }
        auto it = std::find(syms.begin(), syms.end(), s);
        if (it == syms.end()) {
          if (static_cast<int>(syms.size()) == count) break;
          syms.push_back(s);
          it = syms.end() - 1;
        }
        codes.push_back(static_cast<KeyCode>(first + (it - syms.begin())));
      }
      // Same symbol on every level of the first two groups, so neither Shift
      // nor the active layout changes what the key types.
      std::vector<KeySym> table(static_cast<std::size_t>(count) * per, NoSymbol);
      for (std::size_t k = 0; k < syms.size(); ++k)
        for (int c = 0; c < std::min(per, 4); ++c) table[k * per + c] = syms[k];
      XChangeKeyboardMapping(dpy_, first, per, table.data(), count);
      XSync(dpy_, False);
      std::this_thread::sleep_for(kAfterRemap);
      for (KeyCode kc : codes) {
        if (!kc) continue;
        XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
      }
      XSync(dpy_, False);
      std::this_thread::sleep_for(kBeforeRestore);
      std::fill(table.begin(), table.end(), NoSymbol);
      XChangeKeyboardMapping(dpy_, first, per, table.data(), count);
      XSync(dpy_, False);
      log::debug(kTarget, "typed {} characters through {} spare keys", codes.size(), syms.size());
      i = j;
    }
    return {};
  }

  XdoPtr xdo_;
  Display* dpy_;  // xdo_'s
  std::unordered_set<char32_t> mapped_;
  std::set<KeyCode> held_;
};

}  // namespace

Result<std::unique_ptr<output::KeyboardSynth>> X11KeyboardFactory::create() {
  XdoPtr xdo(xdo_new(nullptr));
  if (!xdo) return fail("cannot open the X display");
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(xdo->xdpy, &ev, &err, &major, &minor)) return fail("the X server has no XTest extension");
  return std::unique_ptr<output::KeyboardSynth>(new X11Keyboard(std::move(xdo)));
}

}  // namespace quor::platform::x11
