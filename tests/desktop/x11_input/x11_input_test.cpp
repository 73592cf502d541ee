// Typing, pasting and the global hotkey against a real X server: a GTK
// window with a text entry plays the focused application.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
#undef Status

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "output/output_method.h"
#include "platform/linux/clipboard/x11_clipboard.h"
#include "platform/linux/x11_input/x11_hotkeys.h"
#include "platform/linux/x11_input/x11_keyboard.h"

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

class TargetWindow {
 public:
  TargetWindow() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry_ = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window_), entry_);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    for (int i = 0; i < 200 && !gtk_widget_has_focus(entry_); ++i) {
      pump_for(10ms);
      gtk_widget_grab_focus(entry_);
    }
    pump_for(200ms);
  }
  ~TargetWindow() { gtk_widget_destroy(window_); pump_for(50ms); }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
  void clear() { gtk_entry_set_text(GTK_ENTRY(entry_), ""); }
  bool focused() const { return gtk_widget_has_focus(entry_); }

 private:
  GtkWidget* window_;
  GtkWidget* entry_;
};

class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    gtk_init(nullptr, nullptr);
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs scripts/desktop-env";
  }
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
  std::system("printf 'from xclip' | xclip -i -selection clipboard");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ((*clip)->get_text().value(), "from xclip");
  std::system("pkill -x xclip");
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
  auto shortcuts =
      platform::x11::X11GlobalShortcuts::create({[&] { rec.add('P'); }, [&] { rec.add('R'); }});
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

}  // namespace
}  // namespace quor
