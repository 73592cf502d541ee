// The X11 foreground detection against windows this test creates on the
// private display of scripts/desktop-env (Xvfb with openbox).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/linux/x11_window/x11_window_system.h"
#include "support/temp_dir.h"
#include "zod_detector/zod_detector.h"

namespace quor::platform {
namespace {
namespace fs = std::filesystem;

// Checks what X11WindowSystem and detect_target_zod report about the active window, using windows
// the tests themselves put on the display. Client plays the application over an xcb connection of
// its own: it creates windows, sets their title and pid properties, and either has the window
// manager activate one or writes the root's active-window property directly. The tested object is
// built without that connection, so queued requests must have reached the server, through
// map_and_activate or flush, before it is asked.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return a;
}

// One connection of the test, playing an application with windows.
class Client {
 public:
  Client() : c_(xcb_connect(nullptr, nullptr)) {
    // xcb_connect returns an object even when it fails, so the error state is asked before the
    // setup data is read.
    if (xcb_connection_has_error(c_)) throw std::runtime_error("no X display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Client() { xcb_disconnect(c_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  xcb_window_t create_window() {
    xcb_window_t w = xcb_generate_id(c_);
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    return w;
  }
  // `count` is in units of `format` bits, not in bytes: a pid is one unit of 32, while a title
  // counts its UTF-8 bytes.
  void set_property(xcb_window_t w, const char* name, xcb_atom_t type, std::uint8_t format, const void* data,
                    std::uint32_t count) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(c_, name), type, format, count, data);
  }
  void set_utf8_title(xcb_window_t w, const std::string& title) {
    set_property(w, "_NET_WM_NAME", atom(c_, "UTF8_STRING"), 8, title.data(), static_cast<std::uint32_t>(title.size()));
  }
  void set_pid(xcb_window_t w, std::uint32_t pid) { set_property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1); }
  // Writes the property the window manager normally maintains, so a test can name no window or one
  // that is gone.
  void set_root_active(xcb_window_t w) { set_property(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &w, 1); }

  // Maps the window, asks the window manager to activate it and waits (at
  // most a few seconds) until the root names it as the active window.
  bool map_and_activate(xcb_window_t w) {
    xcb_map_window(c_, w);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom(c_, "_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2;  // source: pager, honoured without focus-stealing checks
    // The message goes to the root with the substructure masks, because that is where a window
    // manager listens; ev.window tells it which window is meant.
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c_);
    for (int i = 0; i < 500; ++i) {
      if (active() == w) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  xcb_window_t active() {
    auto reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atom(c_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = XCB_WINDOW_NONE;
    // An absent property has length 0, so the length test leaves `w` at XCB_WINDOW_NONE.
    if (reply && xcb_get_property_value_length(reply) == 4) std::memcpy(&w, xcb_get_property_value(reply), 4);
    std::free(reply);
    return w;
  }
  void destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
  }
  // Returns once the server has handled every request sent so far.
  void flush() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

std::string self_exe() {
  return fs::read_symlink("/proc/self/exe").string();
}

TEST(X11WindowSystem, NamesTheActiveWindowAndItsExecutable) {
  Client app;
  xcb_window_t w = app.create_window();
  app.set_utf8_title(w, "Quor test — окно");
  // The window claims this test's own pid, so the expected executable is the test binary.
  app.set_pid(w, static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(app.map_and_activate(w));

  X11WindowSystem windows;
  auto info = windows.active_window();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "Quor test — окно");
  EXPECT_EQ(info->executable_path, self_exe());

  const TargetZod target = detect_target_zod(windows);
  EXPECT_EQ(target.zod_name, fs::path(self_exe()).filename().string());
  EXPECT_EQ(target.window_title, "Quor test — окно");
  EXPECT_EQ(target.zod_dera, ZodDera::General);
  app.destroy(w);
}

TEST(X11WindowSystem, ClassifiesByTheOwningProcessExecutable) {
  // A copy of sleep(1) named like an editor owns the window.
  test::TempDir t;
  const fs::path exe = t / "nvim";
  // A real copy is needed: /proc/<pid>/exe resolves a symbolic link and would name its target
  // instead of nvim.
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(exe.c_str(), "nvim", "30", static_cast<char*>(nullptr));
    // If the exec fails, _exit ends the child without running the exit handlers and flushing the
    // buffers it inherited from the test.
    _exit(127);
  }
  // The deleter frees nothing; it kills and reaps the child on every way out of the test, a failed
  // ASSERT included, and before the temporary folder is removed.
  std::unique_ptr<pid_t, void (*)(pid_t*)> reap(&child, [](pid_t* p) {
    kill(*p, SIGKILL);
    waitpid(*p, nullptr, 0);
  });
  // Wait for the exec to replace the forked image.
  for (int i = 0; i < 500 && process_executable_path(static_cast<unsigned>(child)) != exe.string(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  Client app;
  xcb_window_t w = app.create_window();
  app.set_utf8_title(w, "notes.txt - NVIM");
  app.set_pid(w, static_cast<std::uint32_t>(child));
  ASSERT_TRUE(app.map_and_activate(w));
  X11WindowSystem windows;
  EXPECT_EQ(detect_target_zod(windows), (TargetZod{"nvim", "notes.txt - NVIM", ZodDera::Code}));
  app.destroy(w);
}

TEST(X11WindowSystem, TitleWithoutProcessAndLatin1WmName) {
  Client app;
  xcb_window_t w = app.create_window();
  // \xE9 is é as a single Latin-1 byte, while the expected title holds it as two UTF-8 bytes, so
  // the comparison passes only if the text was converted.
  const std::string latin1 = "Caf\xE9 notes";
  app.set_property(w, "WM_NAME", XCB_ATOM_STRING, 8, latin1.data(), static_cast<std::uint32_t>(latin1.size()));
  ASSERT_TRUE(app.map_and_activate(w));
  X11WindowSystem windows;
  EXPECT_EQ(detect_target_zod(windows), (TargetZod{"", "Café notes", ZodDera::General}));

  // A process that cannot be read leaves the name empty, the title stays.
  app.set_pid(w, 0x3FFFFFF0u);
  app.flush();
  EXPECT_EQ(detect_target_zod(windows), (TargetZod{"", "Café notes", ZodDera::General}));
  app.destroy(w);
}

TEST(X11WindowSystem, NoUsableActiveWindowGivesNothing) {
  Client app;
  X11WindowSystem windows;
  const TargetZod none{"", "", ZodDera::General};

  app.set_root_active(XCB_WINDOW_NONE);
  app.flush();
  EXPECT_FALSE(windows.active_window());
  EXPECT_EQ(detect_target_zod(windows), none);

  // A window that is gone: the X error comes back as a value.
  xcb_window_t w = app.create_window();
  // Destroyed first and named active afterwards, so the root holds an id that no longer belongs to
  // a window.
  app.destroy(w);
  app.set_root_active(w);
  app.flush();
  EXPECT_FALSE(windows.active_window());

  // Construction has to succeed even with no server to reach; the failure shows only as an empty
  // answer.
  X11WindowSystem unreachable(":4711");
  EXPECT_FALSE(unreachable.active_window());
  EXPECT_EQ(detect_target_zod(unreachable), none);
}

}  // namespace
}  // namespace quor::platform
