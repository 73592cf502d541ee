// The capsule window of the real program, end to end: it places itself
// bottom-centre, a click on it starts a dictation while the virtual
// microphone speaks, a second click stops it, and the sentence lands in the
// focused window with one history row. The window's size and place follow
// the states, read from the X server as xwininfo reports them. Its menu
// closes on Escape and on a press anywhere else; with "Hide capsule when
// idle" it shows only while a dictation runs; and without a compositor only
// the pill shows, with one (xcompmgr) the window is transparent and a pill
// that shrinks leaves no trace.

#include <gtk/gtk.h>
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include "desktop_harness.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
// The idle capsule: a 36×36 pill and 12 px around it, centred 80 px above
// the bottom of the 1920×1080 screen. The pill's centre is at (960, 970).
const test::WindowGeometry kIdle{930, 940, 60, 60, true};

class CapsuleDesktop : public test::ProgramTest {
 protected:
  // Starts the program with the capsule always shown and waits until it is
  // idle in its first place; `id_` is its window.
  void start_idle_capsule() {
    ASSERT_NO_FATAL_FAILURE(start_program(capsule_settings(60), true));
    id_ = capsule_window();
    ASSERT_FALSE(id_.empty()) << "no capsule window";
    ASSERT_EQ(wait_for_geometry(id_, kIdle), kIdle);
  }
  std::string id_;
};

TEST_F(CapsuleDesktop, ClicksDictateIntoTheFocusedWindowAndTheWindowFollowsTheStates) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  ASSERT_NO_FATAL_FAILURE(start_program(capsule_settings(60), true));
  const std::string sentence = "good morning open the door";
  dictate_through_capsule(sentence, sentence);
}

TEST_F(CapsuleDesktop, TheMenuClosesOnEscapeAndOnAPressElsewhereAndTheCapsuleStaysInPlace) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  ASSERT_NO_FATAL_FAILURE(start_idle_capsule());
  const std::string& id = id_;
  struct Case {
    const char* name;
    std::string close;  // xdotool commands; the pointer ends away from the capsule
    int times = 1;      // rounds in a row
  };
  const Case cases[] = {
      // The window manager confirms the menu window's moves late: the pointer
      // leaves while the window still reports the menu's place (first seen
      // at the first menu of a run, and not at every round).
      {"Escape on the pill and away at once", "key Escape mousemove 200 200", 4},
      {"Escape", "mousemove 200 200 key Escape"},
      {"Escape on the pill, then away", "key Escape sleep 0.5 mousemove 200 200"},
      {"a press on the desktop", "mousemove 200 200 click 1"},
      {"a press on another program's window", "mousemove 300 40 click 1"},
      // The menu's first entry opens the main window.
      {"a menu entry", "mousemove --window " + id + " 60 70 click 1 sleep 0.5 mousemove 200 200"},
  };
  for (const auto& c : cases) {
    for (int round = 1; round <= c.times; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      // The pointer comes to the pill, then a right click.
      test::run_command("xdotool mousemove 960 970 sleep 0.5 click 3");
      // The menu's window: 244×244 around the pill's centre, pushed up by the
      // window manager where it would leave the screen.
      ASSERT_TRUE(test::pump_until([&] { return test::window_geometry(id).width == 244; }, 15s))
          << "the menu did not open: " << test::window_geometry(id);
      test::run_command("xdotool " + c.close);
      EXPECT_EQ(wait_for_geometry(id, kIdle), kIdle) << "the menu did not close, or the capsule moved";
    }
  }
}

TEST_F(CapsuleDesktop, AfterADragThePillReturnsToItsIdleSizeWhereItWasDropped) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  ASSERT_NO_FATAL_FAILURE(start_idle_capsule());
  const std::string& id = id_;
  // Pressed on the pill and moved 150 px right and 70 px up: the pill goes
  // the pointer's whole way from the press.
  test::run_command(
      "xdotool mousemove 960 970 sleep 0.3 mousedown 1 sleep 0.2 mousemove 970 970 sleep 0.2 mousemove 990 960 "
      "sleep 0.3 mousemove 1100 900 sleep 0.3 mousemove 1110 900 sleep 0.3 mouseup 1");
  ASSERT_TRUE(test::pump_until([&] { return test::window_geometry(id).x == 1080; }, 15s))
      << "the drag did not move the capsule: " << test::window_geometry(id);
  const test::WindowGeometry dropped{1080, 870, 60, 60, true};
  test::run_command("xdotool mousemove 200 200");
  EXPECT_EQ(wait_for_geometry(id, dropped), dropped) << "the pill kept its hover size";
  // The menu, used once there, leaves it there.
  test::run_command("xdotool mousemove 1100 900 sleep 0.5 click 3");
  ASSERT_TRUE(test::pump_until([&] { return test::window_geometry(id).width == 244; }, 15s))
      << "the menu did not open: " << test::window_geometry(id);
  test::run_command("xdotool mousemove 200 200 key Escape");
  EXPECT_EQ(wait_for_geometry(id, dropped), dropped);
}

TEST_F(CapsuleDesktop, EveryDragInARowMovesThePillByThePointersWay) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  ASSERT_NO_FATAL_FAILURE(start_idle_capsule());
  const std::string& id = id_;
  test::WindowGeometry at = kIdle;
  // Six drags one after another, each 160 px sideways (right, then left)
  // and 120 px up. The pointer presses the pill's centre, moves 8 px to
  // start the drag, then the rest of its way, lets go and leaves the pill.
  for (int drag = 1; drag <= 6; ++drag) {
    SCOPED_TRACE("drag " + std::to_string(drag));
    const int dx = drag % 2 == 1 ? 160 : -160, dy = -120;
    const int x = at.x + 30, y = at.y + 30;
    auto point = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
    test::run_command("xdotool mousemove " + point(x, y) + " sleep 0.3 mousedown 1 sleep 0.2 mousemove " +
                      point(x + 8, y) + " sleep 0.3 mousemove " + point(x + dx / 2, y + dy / 2) +
                      " sleep 0.2 mousemove " + point(x + dx, y + dy) + " sleep 0.3 mouseup 1 sleep 0.3 mousemove " +
                      point(200, 200));
    const test::WindowGeometry dropped{at.x + dx, at.y + dy, 60, 60, true};
    ASSERT_EQ(wait_for_geometry(id, dropped), dropped) << "from " << at;
    at = dropped;
  }
}

// The xdotool commands of a drag: a press at (x, y), `steps` even moves
// `pause` seconds apart to (to_x, to_y), a release, and the pointer away.
std::string drag_command(int x, int y, int to_x, int to_y, int steps, const char* pause) {
  auto point = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
  std::string command = "xdotool mousemove " + point(x, y) + " sleep 0.3 mousedown 1";
  for (int i = 1; i <= steps; ++i)
    command +=
        std::string(" sleep ") + pause + " mousemove " + point(x + (to_x - x) * i / steps, y + (to_y - y) * i / steps);
  return command + " sleep 0.3 mouseup 1 sleep 0.3 mousemove 200 200";
}

TEST_F(CapsuleDesktop, ThePillStaysWhereItIsDroppedAnywhereItFitsOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  ASSERT_NO_FATAL_FAILURE(start_idle_capsule());
  const std::string& id = id_;
  test::WindowGeometry at = kIdle;
  // Each drag presses the idle pill's centre and takes it to the pointer's
  // last place, one after another; the pill then stays there when the
  // pointer comes back onto it and leaves again.
  struct Case {
    const char* name;
    int to_x, to_y;  // where the pointer lets go
    int steps;
    const char* pause;
  };
  const Case cases[] = {
      {"smoothly, near the right edge", 1860, 940, 20, "0.03"},
      {"smoothly, to the bottom left corner", 40, 1040, 20, "0.03"},
      {"quickly, up", 40, 880, 5, "0.04"},
      {"smoothly, to the top right corner", 1880, 40, 20, "0.03"},
      {"quickly, to the middle of the right edge", 1890, 500, 5, "0.04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::run_command(drag_command(at.x + 30, at.y + 30, c.to_x, c.to_y, c.steps, c.pause));
    const test::WindowGeometry dropped{c.to_x - 30, c.to_y - 30, 60, 60, true};
    ASSERT_EQ(wait_for_geometry(id, dropped), dropped) << "from " << at;
    test::run_command("xdotool mousemove " + std::to_string(c.to_x) + " " + std::to_string(c.to_y) +
                      " sleep 0.5 mousemove 200 200 sleep 0.5");
    ASSERT_EQ(wait_for_geometry(id, dropped), dropped) << "the pill moved on a hover";
    at = dropped;
  }
  // At the right edge a dictation's wider views show whole on the screen,
  // and the idle pill comes back to where it was dropped.
  test::run_command("xdotool mousemove 1890 500 click 1");
  ASSERT_TRUE(wait_for_output("[Pipeline Timing] audio device open", 30s)) << "the click did not start a recording";
  const test::WindowGeometry recording{1920 - 224, 470, 224, 60, true};
  EXPECT_EQ(wait_for_geometry(id, recording), recording);
  // The pill grows from its left edge, under the still pointer.
  test::run_command("xdotool sleep 0.5 click 1 sleep 0.3 mousemove 200 200");
  EXPECT_EQ(wait_for_geometry(id, at, 30s), at) << "the pill did not come back to its place";
}

TEST_F(CapsuleDesktop, WithHideWhenIdleTheCapsuleShowsOnlyWhileADictationRuns) {
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  auto settings = capsule_settings(60);
  settings["capsule_auto_hide"] = true;
  settings["hotkey_mode"] = "hold";
  ASSERT_NO_FATAL_FAILURE(start_program(settings, true));
  // Never on screen while the program starts, its pages load and it idles.
  auto shown = [&] {
    const std::string id =
        test::run_command("xdotool search --onlyvisible --name '^" + kCapsuleTitle + "$' 2>/dev/null | head -1");
    return !id.empty() && test::window_geometry(id).viewable;
  };
  bool seen = false;
  test::pump_until(
      [&] {
        seen = seen || shown();
        return seen;
      },
      20s);
  ASSERT_FALSE(seen) << "the capsule showed while idle";

  // A dictation shows it (recording: 200×36 and the margin), and done, it
  // hides again.
  const std::string sentence = "please send the report tomorrow";
  auto speech = speech_of(sentence);
  ASSERT_TRUE(speech) << speech.error().what();
  {
    test::XTestKeys keys;
    for (auto k : {XK_Control_L, XK_Alt_L, XK_k}) keys.press(k);
    const bool recording = wait_for_output("[Pipeline Timing] audio device open", 30s);
    const std::string id = capsule_window();
    EXPECT_EQ(wait_for_geometry(id, {930, 940, 224, 60, true}), (test::WindowGeometry{930, 940, 224, 60, true}));
    if (recording) say(*speech);
    for (auto k : {XK_k, XK_Alt_L, XK_Control_L}) keys.release(k);
    ASSERT_TRUE(recording) << "the hotkey did not start a recording";
  }
  EXPECT_TRUE(test::pump_until([&] { return window_->text() == " " + sentence; }, 60s))
      << "target window has \"" << window_->text() << "\"";
  EXPECT_TRUE(test::pump_until([&] { return !shown(); }, 15s)) << "the capsule stayed on screen once idle";
}

// xcompmgr on the test's display, until dropped.
class Compositor {
 public:
  Compositor() {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Compositor() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

 private:
  pid_t pid_ = -1;
};

// The screen's brightness (0 to 255) at (x, y), as the X server shows it.
int screen_brightness(int x, int y) {
  const auto row = test::window_row_brightness("root", x, y, 1);
  return row.empty() ? -1 : row[0];
}

TEST_F(CapsuleDesktop, WithoutACompositorOnlyThePillShowsAndWithOneTheWindowIsTransparent) {
  if (test::run_command("command -v xcompmgr") == "") GTEST_SKIP() << "needs xcompmgr";
  // A white window under the capsule: what its margin must let through.
  GtkWidget* under = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(under), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(under), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(under), 200, 200);
  gtk_window_move(GTK_WINDOW(under), 860, 870);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #ffffff; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(under), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_show_all(under);
  ASSERT_TRUE(test::pump_until([] { return screen_brightness(870, 880) > 240; }, 10s)) << "no white window";

  ASSERT_NO_FATAL_FAILURE(start_idle_capsule());
  const std::string& id = id_;

  // The window's corner, in its 12 px margin, shows the white window; the
  // pill left of its mark is dark.
  auto looks_right = [] { return screen_brightness(933, 943) > 200 && screen_brightness(946, 970) < 100; };
  // Without a compositor the window's shape is the pill; with one the
  // whole window shows, transparent where the page is.
  auto shape = [&] {
    const std::string info = test::run_command("xwininfo -shape -id " + id + " 2>/dev/null | grep -i 'shape'");
    return info.find("extents:  36x36+12+12") != std::string::npos ? "the pill" : "the whole window";
  };
  auto check = [&](const char* phase, const std::string& want) {
    SCOPED_TRACE(phase);
    EXPECT_TRUE(test::pump_until([&] { return shape() == want; }, 15s)) << "the window's shape is " << shape();
    EXPECT_TRUE(test::pump_until(looks_right, 15s))
        << "corner " << screen_brightness(933, 943) << ", pill " << screen_brightness(946, 970);
  };
  check("no compositor", "the pill");
  // Also while the pointer is on the pill and during a dictation, the
  // window's corner, in its margin, shows the white window.
  auto corner = [&] {
    const auto g = test::window_geometry(id);
    return screen_brightness(g.x + 3, g.y + 3);
  };
  struct Step {
    const char* name;
    const char* xdotool;
    std::function<bool(const test::WindowGeometry&)> reached;
  };
  const Step steps[] = {
      {"hovered", "mousemove 960 970", [](const test::WindowGeometry& g) { return g.width > 60; }},
      {"recording", "click 1", [](const test::WindowGeometry& g) { return g.width == 224; }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    test::run_command(std::string("xdotool ") + step.xdotool);
    ASSERT_TRUE(test::pump_until([&] { return step.reached(test::window_geometry(id)); }, 15s))
        << test::window_geometry(id);
    EXPECT_TRUE(test::pump_until([&] { return corner() > 200; }, 5s)) << "the corner: " << corner();
  }
  // The dictation stopped and the pointer gone, the idle pill shows alone.
  test::run_command("xdotool click 1 sleep 0.3 mousemove 960 996 sleep 0.3 mousemove 5 5");
  ASSERT_EQ(wait_for_geometry(id, kIdle, 60s), kIdle);
  check("after a dictation", "the pill");
  {
    Compositor compositor;
    check("a compositor started after the program", "the whole window");
    // Hovered, the pill widens; left, no trace of the wide pill stays
    // where the window is transparent again (6 px right of the pill).
    test::run_command("xdotool mousemove 960 970");
    ASSERT_TRUE(test::pump_until([&] { return test::window_geometry(id).width > 60; }, 15s)) << "no hover";
    test::run_command("xdotool mousemove 200 200");
    ASSERT_EQ(wait_for_geometry(id, kIdle), kIdle);
    EXPECT_TRUE(test::pump_until([] { return screen_brightness(984, 970) > 200; }, 5s))
        << "beside the pill: " << screen_brightness(984, 970);
  }
  check("the compositor gone again", "the pill");
  gtk_widget_destroy(under);
}

}  // namespace
}  // namespace quor
