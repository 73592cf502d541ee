// Typing, pasting and the global hotkey against a real X server: a GTK
// window with a text entry plays the focused application.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
#undef Status

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/output_method.h"
#include "platform/linux/clipboard/x11_clipboard.h"
#include "platform/linux/x11_input/x11_hotkeys.h"
#include "platform/linux/x11_input/x11_keyboard.h"
#include "support/eventually.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

void pump_for(std::chrono::milliseconds d) {
  auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(2ms);
  }
}

// Runs `work` on a thread while the GTK loop keeps the window alive.
void run_with_loop(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    work();
    done = true;
  });
  while (!done) pump_for(5ms);
  t.join();
  pump_for(300ms);
}

// Pumps the GTK loop until `done` holds or `timeout` passed.
template <class Pred>
void pump_until(Pred&& done, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < until) pump_for(5ms);
}

// A focused text entry. With `per_change` it stands in for a busy editor:
// each change of its text takes that long, so key events queue up and the
// entry reads the key map only when it reaches each one.
class TargetWindow {
 public:
  explicit TargetWindow(std::chrono::milliseconds per_change = 0ms) : per_change_(per_change) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry_ = gtk_entry_new();
    if (per_change_ > 0ms) {
      g_signal_connect(entry_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer self) {
                         g_usleep(static_cast<TargetWindow*>(self)->per_change_.count() * 1000);
                       }),
                       this);
    }
    gtk_container_add(GTK_CONTAINER(window_), entry_);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    for (int i = 0; i < 200 && !gtk_widget_has_focus(entry_); ++i) {
      pump_for(10ms);
      gtk_widget_grab_focus(entry_);
    }
    pump_for(200ms);
  }
  ~TargetWindow() {
    gtk_widget_destroy(window_);
    pump_for(50ms);
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
  void clear() { gtk_entry_set_text(GTK_ENTRY(entry_), ""); }
  bool focused() const { return gtk_widget_has_focus(entry_); }

 private:
  std::chrono::milliseconds per_change_;
  GtkWidget* window_;
  GtkWidget* entry_;
};

// These tests change the keyboard layout and the clipboard of the display
// they run on, so they run only on the private display of
// scripts/desktop-env (which sets QUOR_DESKTOP_TMP), never on a developer's.
bool on_private_display() {
  return std::getenv("DISPLAY") && std::getenv("QUOR_DESKTOP_TMP");
}

class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_private_display()) return;
    gtk_init(nullptr, nullptr);
  }
  void SetUp() override {
    if (!on_private_display()) GTEST_SKIP() << "needs scripts/desktop-env (changes the display's layout and clipboard)";
  }
};

// An xclip of this test's own that owns the clipboard with `text` until the
// object is destroyed; other programs' xclip processes are left alone.
class XclipOwner {
 public:
  explicit XclipOwner(const std::string& text) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // -quiet keeps it in the foreground, so its pid is the owner's (it then
    // talks on stderr, hence /dev/null).
    char* argv[] = {const_cast<char*>("xclip"),      const_cast<char*>("-quiet"),    const_cast<char*>("-i"),
                    const_cast<char*>("-selection"), const_cast<char*>("clipboard"), nullptr};
    if (posix_spawnp(&pid_, "xclip", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (::write(in[1], text.data(), text.size()) < 0) {
      // the owner then serves an empty text, which the test reports
    }
    ::close(in[1]);
  }
  ~XclipOwner() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  XclipOwner(const XclipOwner&) = delete;
  XclipOwner& operator=(const XclipOwner&) = delete;

 private:
  pid_t pid_ = -1;
};

struct RealSleeper final : runtime::Sleeper {
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

TEST_F(X11Desktop, TypesLatinCyrillicAndCharactersOfNoLayout) {
  const std::string text = "Hello, мир! ✓ Ünï ёЁ";
  for (const char* layout : {"us", "us,ru", "ru,us"}) {
    std::system((std::string("setxkbmap -layout ") + layout).c_str());
    TargetWindow w;
    ASSERT_TRUE(w.focused());
    platform::x11::X11KeyboardFactory keyboard;
    RealSleeper sleeper;
    auto clip = platform::clipboard::X11Clipboard::create();
    ASSERT_TRUE(clip);
    output::KeyboardOutput out({keyboard, **clip, sleeper});
    quor::Status result;
    run_with_loop([&] { result = out.output(text); });
    EXPECT_TRUE(result) << result.error().what();
    EXPECT_EQ(w.text(), text) << layout;
  }
  std::system("setxkbmap -layout us");
}

// The core key map: the first keycode, the symbols per keycode, then every
// keycode's symbols.
std::vector<KeySym> key_map(Display* d) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
  std::vector<KeySym> out{static_cast<KeySym>(min), static_cast<KeySym>(per)};
  if (map) out.insert(out.end(), map, map + (max - min + 1) * per);
  XFree(map);
  return out;
}

// One line per keycode whose symbols differ.
std::string key_map_changes(const std::vector<KeySym>& before, const std::vector<KeySym>& after) {
  if (before.size() != after.size() || before[1] != after[1]) return "the number of keys or symbols per key changed";
  const auto min = before[0];
  const auto per = before[1];
  std::string out;
  for (std::size_t i = 2; i < before.size(); i += per) {
    if (std::equal(before.begin() + i, before.begin() + i + per, after.begin() + i)) continue;
    out += "keycode " + std::to_string(min + (i - 2) / per) + ":";
    for (std::size_t c = 0; c < per; ++c) out += " " + std::to_string(after[i + c]);
    out += "\n";
  }
  return out;
}

// A busy receiver reads the key map long after each key was sent: every
// character still arrives, and the key map is as before once the output is
// idle or the keyboard is gone.
TEST_F(X11Desktop, BusyReceiverGetsEveryCharacterAndTheKeyMapComesBack) {
  std::system("setxkbmap -layout us,ru");
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const auto before = key_map(d);
  struct Case {
    const char* name;
    std::string text;
    bool drop_keyboard;  // else the keyboard stays and the output goes idle
  };
  // Cyrillic and digits are in the layouts; the dash and the guillemets are
  // in neither and go through spare keys. Greek is in neither either, with
  // more letters than the keyboard has spare keys.
  const Case cases[] = {
      {"mixed, idle", "булок — 42 раза; «ok»", false},
      {"mixed, keyboard dropped", "булок — 42 раза; «ok»", true},
      {"greek, keyboard dropped", "αβγδεζηθικλμνξοπρστυφχψω ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetWindow w(30ms);
    ASSERT_TRUE(w.focused());
    auto keyboard = std::make_unique<platform::x11::X11KeyboardFactory>();
    RealSleeper sleeper;
    auto clip = platform::clipboard::X11Clipboard::create();
    ASSERT_TRUE(clip);
    output::KeyboardOutput out({*keyboard, **clip, sleeper});
    quor::Status result;
    run_with_loop([&] { result = out.output(c.text); });
    EXPECT_TRUE(result) << result.error().what();
    pump_until([&] { return w.text() == c.text; }, 20s);
    EXPECT_EQ(w.text(), c.text);
    if (c.drop_keyboard) {
      keyboard.reset();
      EXPECT_EQ(key_map_changes(before, key_map(d)), "");
    } else {
      EXPECT_TRUE(test::eventually([&] { return key_map(d) == before; }, 60s)) << key_map_changes(before, key_map(d));
    }
  }
  XCloseDisplay(d);
  std::system("setxkbmap -layout us");
}

TEST_F(X11Desktop, PastesThroughTheClipboardAndKeepsServingIt) {
  std::system("setxkbmap -layout us,ru");
  TargetWindow w;
  platform::x11::X11KeyboardFactory keyboard;
  RealSleeper sleeper;
  auto clip = platform::clipboard::X11Clipboard::create();
  ASSERT_TRUE(clip);
  output::ClipboardOutput out({keyboard, **clip, sleeper}, false);
  quor::Status result;
  run_with_loop([&] { result = out.output(" Привет, clipboard"); });
  EXPECT_TRUE(result) << result.error().what();
  EXPECT_EQ(w.text(), " Привет, clipboard");
  // Still served after the paste, to us and to other programs.
  EXPECT_EQ((*clip)->get_text().value(), " Привет, clipboard");
  std::string other;
  if (FILE* p = popen("xclip -o -selection clipboard", "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) other += buf;
    pclose(p);
  }
  EXPECT_EQ(other, " Привет, clipboard");
  // Text another program owns is read back.
  {
    XclipOwner owner("from xclip");
    EXPECT_TRUE(test::eventually([&] {
      auto t = (*clip)->get_text();
      return t && *t == "from xclip";
    })) << "xclip's text never reached the clipboard";
  }
  std::system("setxkbmap -layout us");
}

struct Recorder {
  std::mutex mu;
  std::string events;
  void add(char c) {
    std::lock_guard l(mu);
    events += c;
  }
  std::string get() {
    std::lock_guard l(mu);
    return events;
  }
};

void fake_key(Display* d, KeySym sym, bool down) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, CurrentTime);
  XSync(d, False);
}

TEST_F(X11Desktop, GlobalHotkeyGivesOnePressAndOneReleaseWhileHeld) {
  Recorder rec;
  auto shortcuts = platform::x11::X11GlobalShortcuts::create({[&] { rec.add('P'); }, [&] { rec.add('R'); }});
  ASSERT_TRUE(shortcuts);
  pipeline::Shortcut ctrl_space{{true, false, false, false}, "Space"};
  ASSERT_TRUE((*shortcuts)->register_shortcut(ctrl_space));

  Display* d = XOpenDisplay(nullptr);
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask, LockMask);  // with Caps Lock on, too
  fake_key(d, XK_Control_L, true);
  fake_key(d, XK_space, true);
  std::this_thread::sleep_for(900ms);  // long enough for auto-repeat
  fake_key(d, XK_space, false);
  fake_key(d, XK_Control_L, false);
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
  XSync(d, False);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec.get(), "PR");

  (*shortcuts)->unregister_all();
  fake_key(d, XK_Control_L, true);
  fake_key(d, XK_space, true);
  fake_key(d, XK_space, false);
  fake_key(d, XK_Control_L, false);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec.get(), "PR");  // nothing after unregistering
  XCloseDisplay(d);
}

TEST_F(X11Desktop, HotkeyHeldByAnotherClientIsRefused) {
  Display* other = XOpenDisplay(nullptr);
  KeyCode k = XKeysymToKeycode(other, XK_k);
  XGrabKey(other, k, ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto shortcuts = platform::x11::X11GlobalShortcuts::create({});
  ASSERT_TRUE(shortcuts);
  auto r = (*shortcuts)->register_shortcut({{true, false, true, false}, "KeyK"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "Hotkey Ctrl+Shift+K is already in use by another program");
  XCloseDisplay(other);
  EXPECT_TRUE((*shortcuts)->register_shortcut({{true, false, true, false}, "KeyK"}));
}

TEST_F(X11Desktop, KeyStateSeesLeftAndRightModifiersAndOtherKeys) {
  auto source = platform::x11::open_x11_key_state();
  ASSERT_TRUE(source);
  Display* d = XOpenDisplay(nullptr);
  fake_key(d, XK_Control_L, true);
  fake_key(d, XK_Shift_R, true);
  auto k = (*source)->poll();
  EXPECT_TRUE(k.left_ctrl);
  EXPECT_TRUE(k.right_shift);
  EXPECT_FALSE(k.left_shift);
  EXPECT_FALSE(k.other_key_down);
  fake_key(d, XK_a, true);
  EXPECT_TRUE((*source)->poll().other_key_down);
  fake_key(d, XK_a, false);
  fake_key(d, XK_Shift_R, false);
  fake_key(d, XK_Control_L, false);
  auto up = (*source)->poll();
  EXPECT_FALSE(up.left_ctrl || up.right_shift || up.other_key_down);
  XCloseDisplay(d);
}

TEST_F(X11Desktop, KeyEventsReportEachChangeUntilInterrupted) {
  auto opened = platform::x11::open_x11_key_state();
  ASSERT_TRUE(opened);
  pipeline::KeyStateSource& source = **opened;
  ASSERT_TRUE(source.reports_changes()) << "this X server has XInput 2.1: no polling";
  EXPECT_EQ(source.poll(), pipeline::ModifierKeys{});
  // Each wait on a thread of its own, so a missing event fails the test
  // instead of hanging it.
  auto next = [&]() -> std::optional<pipeline::ModifierKeys> {
    auto change = std::async(std::launch::async, [&] { return source.next_change(); });
    if (change.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "no key event within 5 s";
      source.interrupt();
    }
    return change.get();
  };
  Display* d = XOpenDisplay(nullptr);
  fake_key(d, XK_Control_L, true);
  auto k = next();
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->left_ctrl);
  EXPECT_FALSE(k->other_key_down);
  fake_key(d, XK_Shift_R, true);
  k = next();
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->left_ctrl && k->right_shift && !k->left_shift);
  fake_key(d, XK_a, true);
  k = next();
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->other_key_down);
  fake_key(d, XK_a, false);
  k = next();
  ASSERT_TRUE(k);
  EXPECT_FALSE(k->other_key_down);
  fake_key(d, XK_Shift_R, false);
  fake_key(d, XK_Control_L, false);
  k = next();  // the two releases arrive as one change or as two
  if (k && k->left_ctrl) k = next();
  EXPECT_EQ(k, pipeline::ModifierKeys{});
  XCloseDisplay(d);

  // A wait with no key moving ends when interrupted, and so does every
  // later one.
  auto waiting = std::async(std::launch::async, [&] { return source.next_change(); });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  source.interrupt();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), std::nullopt);
  EXPECT_EQ(source.next_change(), std::nullopt);
}

}  // namespace
}  // namespace quor
