#pragma once
// The desktop shell on GTK 3 and WebKitGTK 4.1: labelled windows that each
// show the embedded page in a web view, served from the program's own URI
// scheme with the content-security policy as a response header; the command
// bridge from the page; events to a window by label; the capsule's level
// meter and idle mark, drawn over its page; the tray icon; the main loop.
//
// The bridge: the page posts {name, args} to the script message handler
// "ipc" and gets a promise; every message from a page served by our scheme
// becomes a commands::Invocation handed to `on_invoke` on the main thread,
// and its Responder's answer is carried back to the main thread and settles
// the promise with {ok: true, value} or {ok: false, error}. Messages from any
// other page are refused. Navigation to other origins is refused; links the
// page opens in a new window go to the Opener.
//
// Thread safety: main thread only, except emit(), which any thread may call.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/shell.h"
#include "commands/dispatch.h"
#include "core/error.h"
#include "platform/linux/gtk/assets.h"
#include "runtime/desktop_services.h"
#include "runtime/event_sink.h"
#include "runtime/ui_thread.h"

namespace quor::platform::gtk {

struct ShellConfig {
  std::string content_security_policy;
  std::span<const EmbeddedAsset> assets;
  std::span<const unsigned char> icon_png;
  // Where the web views keep local storage and their cache; empty: nothing
  // is kept across runs.
  std::filesystem::path website_data_dir;
  std::filesystem::path website_cache_dir;
  // Where the tray icon's image is written for the desktop's tray host.
  std::filesystem::path icon_dir;
  std::string tray_id = "quor-dive";
  Opener* opener = nullptr;
  // Every invocation of a page, on the main thread.
  std::function<void(commands::Invocation)> on_invoke;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string fragment{};  // appended to the page's URI, e.g. "#capsule"
  int width = 800;
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focusable = true;
  bool centered = false;
  // The program draws the capsule's level meter and idle mark over this
  // window's page (app::Window::set_level_meter, set_idle_mark); its
  // "audio:volume" events feed the meter and are not delivered to the page.
  bool page_overlays = false;
  // The label of a window whose page must finish loading before this one
  // starts (the windows share one web process, so the first screen of that
  // window does not wait for this page); empty: loads at once.
  std::string load_after{};
};

// Two WebKit choices that only its environment variables make, each left to
// the user when they have set the variable themselves:
// - the memory-pressure monitor in this process re-reads the system's memory
//   figures every few seconds for as long as the program runs, tray or not,
//   and no API changes its interval: it is turned off. The web processes keep
//   their own memory checks (see GtkShell::create).
// - the DMA-BUF renderer sets up EGL and the GL driver in this process at
//   start (about 150 ms of every launch here) to show pages that are drawn
//   without hardware acceleration anyway: the shared-memory path shows them.
// Call first in the program, before any thread starts (it changes the
// environment) and before the first web context. Returns the variables it
// set: programs the process starts must not inherit them.
[[nodiscard]] std::vector<std::string> set_webkit_environment();

// Whether a web view's "prefers-color-scheme" is dark, decided as WebKitGTK
// decides it: the toolkit's dark preference; else, when the GTK_THEME
// variable is set (`gtk_theme_env`, null when not), its name alone; else the
// toolkit's theme name. A name marks the dark variant when it ends in "-dark",
// "-Dark" or ":dark".
[[nodiscard]] bool web_view_prefers_dark(bool prefer_dark_setting, const char* gtk_theme_env,
                                         std::string_view theme_name);

class GtkShell final : public app::Shell, public EventSink {
 public:
  // Call after gtk_init, on the main thread.
  [[nodiscard]] static Result<std::unique_ptr<GtkShell>> create(ShellConfig config, runtime::UiThread& ui);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Creates a hidden window that starts loading the page.
  [[nodiscard]] Status add_window(const WindowSpec& spec);

  app::Window* window(std::string_view label) override;
  bool has_default_icon() const override;
  bool desktop_prefers_dark() const override;
  Result<std::unique_ptr<app::TrayIcon>> create_tray(const std::vector<app::MenuEntry>& menu,
                                                     const std::string& tooltip, app::TrayHandlers handlers) override;
  void exit(int code) override;

  // Runs the main loop until exit(); returns the exit code.
  int run();

  // Any thread.
  void emit(std::string_view window, std::string_view event, nlohmann::json payload) override;

  struct Impl;

 private:
  explicit GtkShell(std::unique_ptr<Impl> impl);
  // Shared only so that calls posted to the main thread hold it weakly and
  // are dropped once the shell is gone.
  std::shared_ptr<Impl> impl_;
};

}  // namespace quor::platform::gtk
