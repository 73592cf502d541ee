// Launch to the first screen of `main` drawn, for the real program: the time
// from starting the process until the sidebar's logo tile (accent colour)
// shows in the main window. A measurement, not a test: run it with
//   scripts/desktop-env build/default/tests/desktop_page
//     --gtest_also_run_disabled_tests --gtest_filter='Launch.DISABLED_*'

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// After gtest: Xlib's macros (None, Bool, Status) collide with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<Window> find_titled(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = title == name;
    XFree(name);
    // GTK's own small windows carry the title too: only the main window is this big.
    XWindowAttributes a;
    if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width >= 600) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) found = find_titled(d, children[i], title);
  if (children) XFree(children);
  return found;
}

// The logo tile (16..52, 20..56 in the window) runs from #e6c878 to #d9b25f;
// the point read is left of the mark drawn on it.
bool is_accent(unsigned long pixel) {
  int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return r > 200 && r < 245 && g > 165 && g < 210 && b > 80 && b < 130;
}

int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;
}

pid_t spawn(const std::vector<std::string>& env) {
  // The given variables replace those of this process (the first of two
  // equal names would win).
  std::vector<std::string> storage = env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    bool replaced = false;
    for (auto& v : env) replaced |= kv.substr(0, kv.find('=') + 1) == v.substr(0, v.find('=') + 1);
    if (!replaced) storage.push_back(kv);
  }
  std::vector<char*> envp;
  for (auto& s : storage) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QUOR_BINARY), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, QUOR_BINARY, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

TEST(Launch, DISABLED_FirstScreenOfMainDrawn) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d) << "no X display";
  XSetErrorHandler(ignore_x_errors);
  std::vector<double> ms;
  // One data folder for every run, as a user's: the first run creates the
  // web views' storage, the later ones find it.
  char pattern[] = "/tmp/quor-launch-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  fs::path tmp = pattern;
  fs::path data = tmp / "share/red.ororodav.odurode";
  fs::create_directories(data);
  std::ofstream(data / "settings.json")
      << R"({"zod_config":{"ui_language":"en","theme":"light","auto_start":false,"output_mode_migrated":true},)"
      << R"("onboarding_completed":true})";
  for (int run = 0; run < 7; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    // Its own data folder; the desktop (keyring, runtime folder) stays.
    pid_t pid = spawn({"XDG_DATA_HOME=" + (tmp / "share").string(), "XDG_CACHE_HOME=" + (tmp / "cache").string()});
    ASSERT_GT(pid, 0);
    std::optional<double> drawn;
    while (!drawn && std::chrono::steady_clock::now() - t0 < 20s) {
      if (auto w = find_titled(d, DefaultRootWindow(d), "Quor Dive")) {
        if (XImage* img = XGetImage(d, *w, 19, 38, 1, 1, AllPlanes, ZPixmap)) {
          if (is_accent(XGetPixel(img, 0, 0)))
            drawn = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
          XDestroyImage(img);
        }
      }
      if (!drawn) std::this_thread::sleep_for(2ms);
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(drawn) << "run " << run << ": the main window's first screen never showed";
    ms.push_back(*drawn);
  }
  fs::remove_all(tmp);
  std::sort(ms.begin() + 1, ms.end());
  std::printf(
      "launch to the first screen of main drawn: first (cold) %.0f ms, median of the next six %.0f ms "
      "(min %.0f, max %.0f)\n",
      ms[0], (ms[3] + ms[4]) / 2, ms[1], ms[6]);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace quor
