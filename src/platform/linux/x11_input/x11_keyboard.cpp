#include "platform/linux/x11_input/x11_keyboard.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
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

using Clock = std::chrono::steady_clock;

constexpr const char* kTarget = "quor_varnu::output";
// Pause between the keys of a mapped run, in microseconds (libxdo's unit).
constexpr useconds_t kKeyDelayUs = 1000;
// After a keymap change, clients need a moment to load the new map before
// its keys arrive.
constexpr std::chrono::milliseconds kAfterRemap{20};
// A slow receiver, as the spare keys assume it: this long per key event.
// A spare key takes another symbol only once such a receiver has read its
// last press...
constexpr std::chrono::milliseconds kSlowReceiverPerKey{50};
// ...and the spare keys are put back once it has read every key sent and the
// output has been quiet this long (a dictation of 600 characters keeps them
// for 30 s).
constexpr std::chrono::milliseconds kIdleRestore{2000};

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

// What a key of the core map carries: nothing (NoSymbol), one symbol on
// every level it has (that symbol), or anything else (kOtherContent).
constexpr KeySym kOtherContent = ~KeySym{0};
KeySym key_content(const KeySym* row, int per) {
  KeySym one = NoSymbol;
  for (int c = 0; c < per; ++c) {
    if (row[c] == NoSymbol || row[c] == one) continue;
    if (one != NoSymbol) return kOtherContent;
    one = row[c];
  }
  return one;
}

using XdoPtr = UniqueCPtr<xdo_t, xdo_free>;  // also closes its display
using DisplayPtr = UniqueCPtr<Display, XCloseDisplay>;

}  // namespace

// The spare keycodes (those that carry no symbol in the user's key map) and
// the symbols this program has put on them, on a display connection of their
// own; the keymap thread empties them when the output is idle, and the
// destructor at the end. Every use of the connection and of the state is
// under mu_.
//
// A receiver reads the map when it reaches a key event, possibly long after
// the key was sent, so a spare key whose symbol it has not read yet must
// keep it. Keys are not known to be read, only estimated: the estimate is a
// receiver that takes kSlowReceiverPerKey per key event. A new symbol takes
// an empty spare key, else the one whose last press that receiver would
// have read first; a batch that takes over keys waits until it would have
// read them all, then changes the map once.
class SpareKeys {
 public:
  using Press = std::function<void(const std::vector<KeyCode>&)>;

  static Result<std::shared_ptr<SpareKeys>> open() {
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy) return fail("cannot open the X display");
    return std::shared_ptr<SpareKeys>(new SpareKeys(std::move(dpy)));
  }

  ~SpareKeys() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    std::lock_guard lock(mu_);
    restore_locked();
  }
  SpareKeys(const SpareKeys&) = delete;
  SpareKeys& operator=(const SpareKeys&) = delete;

  // The spare keycodes, ascending: their symbols are ours, not the layout's.
  std::vector<KeyCode> keycodes() {
    std::lock_guard lock(mu_);
    reconcile_locked();
    std::vector<KeyCode> out;
    for (const Slot& s : slots_) out.push_back(s.keycode);
    return out;
  }

  // Types the longest prefix of `syms` whose distinct symbols fit the spare
  // keys (NoSymbol entries are skipped and give keycode 0): a symbol already
  // on a spare key is typed through it; a new one goes on a spare key as
  // above; when the map changed, clients get a moment to load it; then
  // `press` gets the keycodes in order. Returns how many entries were typed.
  // Holds the lock while it waits: nothing else needs it meanwhile.
  Result<std::size_t> type(std::span<const KeySym> syms, const Press& press) {
    std::lock_guard lock(mu_);
    if (!reconcile_locked()) return fail("no spare key to type characters outside the keyboard layout");
    ++batch_;
    std::vector<KeyCode> codes;
    std::vector<Slot*> pressed;
    std::vector<bool> changed(slots_.size(), false);
    Clock::time_point reusable_at{};  // when every key this batch takes over has been read
    std::size_t j = 0;
    for (; j < syms.size(); ++j) {
      if (syms[j] == NoSymbol) {
        codes.push_back(0);  // an untypeable control character
        continue;
      }
      auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.sym == syms[j]; });
      if (slot == slots_.end()) {
        slot = next_free_locked();
        if (slot == slots_.end()) break;  // every spare key serves this batch already
        reusable_at = std::max(reusable_at, slot->read_by);
        slot->sym = syms[j];
        changed[slot - slots_.begin()] = true;
      }
      slot->batch = batch_;
      codes.push_back(slot->keycode);
      pressed.push_back(&*slot);
    }
    const auto remapped = std::count(changed.begin(), changed.end(), true);
    if (remapped > 0) {
      std::this_thread::sleep_until(reusable_at);
      if (!write_locked(changed)) {
        for (std::size_t k = 0; k < slots_.size(); ++k)
          if (changed[k]) slots_[k] = Slot{.keycode = slots_[k].keycode};
        return fail("cannot read the keyboard map to put characters on spare keys");
      }
      std::this_thread::sleep_for(kAfterRemap);
    }
    press(codes);
    for (Slot* s : pressed) {
      sent_locked(1);
      s->read_by = drain_at_;
    }
    cv_.notify_all();
    log::debug(kTarget, "typed {} characters through spare keys, {} newly mapped", codes.size(), remapped);
    return j;
  }

  // Counts key events sent to the receiver through the layout's own keys.
  void sent(std::size_t keys) {
    std::lock_guard lock(mu_);
    sent_locked(keys);
  }

 private:
  struct Slot {
    KeyCode keycode = 0;
    KeySym sym = NoSymbol;        // NoSymbol: empty
    std::uint64_t batch = 0;      // the batch that last pressed it
    Clock::time_point read_by{};  // when a slow receiver has read its last press
  };

  explicit SpareKeys(DisplayPtr dpy) : dpy_(std::move(dpy)) {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "quor-keymap");
      run();
    });
  }

  void run() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      if (!holding_locked()) {
        cv_.wait(lock);
      } else if (Clock::now() < restore_at_) {
        cv_.wait_until(lock, restore_at_);
      } else {
        restore_locked();
      }
    }
  }

  bool holding_locked() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.sym != NoSymbol; });
  }

  void sent_locked(std::size_t keys) {
    const auto now = Clock::now();
    drain_at_ = std::max(drain_at_, now) + kSlowReceiverPerKey * static_cast<long>(keys);
    restore_at_ = std::max(now + kIdleRestore, drain_at_);
  }

  // The spare key not pressed in this batch whose last press a slow receiver
  // reads first (an empty one before any).
  std::vector<Slot>::iterator next_free_locked() {
    auto best = slots_.end();
    for (auto s = slots_.begin(); s != slots_.end(); ++s)
      if (s->batch != batch_ && (best == slots_.end() || s->read_by < best->read_by)) best = s;
    return best;
  }

  // Reads the key map and takes as spare keys every keycode that carries no
  // symbol, or still carries the one we put on it. A key of ours that lost
  // its symbol (a new layout was loaded) is empty again; one that carries
  // another symbol now is not ours any more. False when there is none.
  bool reconcile_locked() {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(dpy_.get(), &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy_.get(), static_cast<KeyCode>(min), max - min + 1, &per);
    if (!map) return false;
    std::vector<Slot> slots;
    auto old = slots_.begin();
    for (int kc = min; kc <= max; ++kc) {
      while (old != slots_.end() && old->keycode < kc) ++old;
      KeySym content = key_content(map + static_cast<std::ptrdiff_t>(kc - min) * per, per);
      if (old != slots_.end() && old->keycode == kc && old->sym == content) {
        slots.push_back(*old);
      } else if (content == NoSymbol) {
        slots.push_back(Slot{.keycode = static_cast<KeyCode>(kc)});
      }
    }
    XFree(map);
    slots_ = std::move(slots);
    return !slots_.empty();
  }

  // Writes the changed keys to the server in one change, so clients reload
  // the map once per batch. The spare keys are scattered among the layout's
  // keys, and a change covers a range of keycodes: it goes through XKB with
  // the range's other keys sent back exactly as the server has them (a change
  // of the core map would rebuild them). A symbol goes on a key of one
  // group and one level, so neither the active layout nor Shift changes what
  // the key types.
  // False when the map could not be read.
  bool write_locked(const std::vector<bool>& changed) {
    XkbDescPtr xkb = XkbGetMap(dpy_.get(), XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb) return false;
    int lo = 0, hi = -1;
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      if (!changed[k]) continue;
      const int kc = slots_[k].keycode;
      int type = XkbOneLevelIndex;
      if (slots_[k].sym == NoSymbol) {
        XkbChangeTypesOfKey(xkb, kc, 0, XkbGroup1Mask, &type, nullptr);
      } else if (XkbChangeTypesOfKey(xkb, kc, 1, XkbGroup1Mask, &type, nullptr) == Success) {
        if (KeySym* syms = XkbResizeKeySyms(xkb, kc, 1)) syms[0] = slots_[k].sym;
      }
      if (hi < 0) lo = kc;
      hi = kc;
    }
    if (hi >= 0) {
      XkbMapChangesRec changes{};
      changes.changed = XkbKeySymsMask;
      changes.first_key_sym = static_cast<KeyCode>(lo);
      changes.num_key_syms = static_cast<unsigned char>(hi - lo + 1);
      XkbChangeMap(dpy_.get(), xkb, &changes);
    }
    XkbFreeKeyboard(xkb, 0, True);
    XSync(dpy_.get(), False);
    // The server tells every client, this one too, of each change; nobody
    // reads this connection's events, so drop them.
    while (XPending(dpy_.get()) > 0) {
      XEvent ev;
      XNextEvent(dpy_.get(), &ev);
    }
    return true;
  }

  // Empties the spare keys that still carry our symbols.
  void restore_locked() {
    if (!holding_locked()) return;
    if (!reconcile_locked()) {
      slots_.clear();  // the map cannot be read: forget them rather than retry for ever
      return;
    }
    std::vector<bool> changed(slots_.size(), false);
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      changed[k] = slots_[k].sym != NoSymbol;
      slots_[k] = Slot{.keycode = slots_[k].keycode};
    }
    if (std::count(changed.begin(), changed.end(), true) == 0) return;
    if (write_locked(changed)) {
      log::debug(kTarget, "spare keys put back");
    } else {
      log::warn(kTarget, "cannot read the keyboard map to put the spare keys back");
    }
  }

  DisplayPtr dpy_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<Slot> slots_;  // ascending keycodes
  std::uint64_t batch_ = 0;
  Clock::time_point drain_at_{};    // when a slow receiver has read every key sent
  Clock::time_point restore_at_{};  // when the spare keys may be emptied
  std::thread thread_;              // last: started once the rest is set
};

namespace {

class X11Keyboard final : public output::KeyboardSynth {
 public:
  X11Keyboard(XdoPtr xdo, std::shared_ptr<SpareKeys> spare)
      : xdo_(std::move(xdo)), dpy_(xdo_->xdpy), spare_(std::move(spare)) {
    // Symbols on the spare keys are ours for a while, not the layout's.
    const auto spare_keys = spare_->keycodes();
    for (int i = 0; i < xdo_->charcodes_len; ++i) {
      const charcodemap_t& c = xdo_->charcodes[i];
      bool spare = std::binary_search(spare_keys.begin(), spare_keys.end(), c.code);
      if (!c.needs_binding && c.key && !spare) mapped_.insert(static_cast<char32_t>(c.key));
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
    spare_->sent(1);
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
        spare_->sent(j - i);
      } else {
        std::vector<KeySym> syms;
        for (std::size_t k = i; k < j; ++k) syms.push_back(keysym_for_char(chars[k].cp));
        if (auto r = type_remapped(syms); !r) return r;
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

  quor::Status type_remapped(const std::vector<KeySym>& syms) {
    auto press = [this](const std::vector<KeyCode>& codes) {
      for (KeyCode kc : codes) {
        if (!kc) continue;
        XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
      }
      XSync(dpy_, False);
    };
    for (std::size_t i = 0; i < syms.size();) {
      auto typed = spare_->type(std::span(syms).subspan(i), press);
      if (!typed) return fail(typed.error());
      i += *typed;
    }
    return {};
  }

  XdoPtr xdo_;
  Display* dpy_;  // xdo_'s
  std::shared_ptr<SpareKeys> spare_;
  std::unordered_set<char32_t> mapped_;
  std::set<KeyCode> held_;
};

}  // namespace

X11KeyboardFactory::X11KeyboardFactory() = default;
X11KeyboardFactory::~X11KeyboardFactory() = default;

Result<std::unique_ptr<output::KeyboardSynth>> X11KeyboardFactory::create() {
  XdoPtr xdo(xdo_new(nullptr));
  if (!xdo) return fail("cannot open the X display");
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(xdo->xdpy, &ev, &err, &major, &minor)) return fail("the X server has no XTest extension");
  std::shared_ptr<SpareKeys> spare;
  {
    std::lock_guard lock(mu_);
    if (!spare_) {
      auto opened = SpareKeys::open();
      if (!opened) return fail(opened.error());
      spare_ = std::move(*opened);
    }
    spare = spare_;
  }
  return std::unique_ptr<output::KeyboardSynth>(new X11Keyboard(std::move(xdo), std::move(spare)));
}

}  // namespace quor::platform::x11
