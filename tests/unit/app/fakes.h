/*
 * Stands in for the desktop shell and the settings store with plain in-memory objects. Code under
 * test drives them through the app interfaces, while a test sets their public fields beforehand to
 * choose states or failures and reads them afterwards. FakeShell owns the windows and hands them
 * out by label; a tray it creates belongs to the caller, and the shell keeps just a raw pointer to
 * it. Nothing here locks, so a test that uses a fake from a second thread must join that thread
 * before looking at the results.
 */
#pragma once
// Fakes of the shell for the start-up and handler tests: windows that record
// what was done to them, a tray that keeps its last menu and tooltip, a
// login entry that records its changes, and an in-memory settings file.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace quor::test {

// Actions that succeed append their name to calls, in order, and update the matching field.
// Queries, set_background and set_close_handler leave calls alone, so a test can compare the whole
// list with, say, {"show", "focus"} without listing them.
class FakeWindow final : public app::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Result<bool> is_visible() override {
    if (fail_visibility) return fail("visibility query failed");
    return visible;
  }
  Status show() override {
    calls.push_back("show");
    visible = true;
    return {};
  }
  Status hide() override {
    calls.push_back("hide");
    visible = false;
    return {};
  }
  Status focus() override {
    calls.push_back("focus");
    return {};
  }
  Result<app::Point> outer_position() override {
    if (fail_geometry) return fail("geometry query failed");
    return position;
  }
  Result<app::Size> inner_size() override {
    if (fail_geometry) return fail("geometry query failed");
    return size;
  }
  Status set_outer_position(app::Point p) override {
    calls.push_back("move");
    position = p;
    return {};
  }
  Status set_inner_size(app::Size s) override {
    calls.push_back("resize");
    size = s;
    return {};
  }
  Status set_logical_size(double w, double h) override {
    calls.push_back("set_logical_size");
    // The logical values are stored without any scaling, and the casts cut off the fraction: 719.9
    // by 480.5 becomes 719 by 480.
    size = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    return {};
  }
  Status set_logical_position(double x, double y) override {
    calls.push_back("set_logical_position");
    position = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return {};
  }
  Status start_dragging() override {
    calls.push_back("start_dragging");
    return {};
  }
  Result<app::Monitor> current_monitor() override { return app::Monitor{{0, 0}, {1920, 1080}, 2.0}; }
  Status set_level_meter(const std::optional<app::PageSlot>& slot) override {
    calls.push_back("set_level_meter");
    level_meter = slot;
    return {};
  }
  Status set_idle_mark(const std::optional<app::PageSlot>& slot) override {
    calls.push_back("set_idle_mark");
    idle_mark = slot;
    return {};
  }
  Status set_visible_shape(const std::optional<app::RoundedBox>& box) override {
    calls.push_back("set_visible_shape");
    shape = box;
    return {};
  }
  Status set_popup_grab(bool on) override {
    // The argument is part of the entry, so a test can tell taking the grab from releasing it.
    calls.push_back(on ? "set_popup_grab on" : "set_popup_grab off");
    return {};
  }
  void set_background(std::uint32_t rgb) override { background = rgb; }
  // Kept, not called; request_close runs it later.
  void set_close_handler(std::function<bool()> handler) override { close_handler = std::move(handler); }

  // The window manager's close button: true when the window stays.
  bool request_close() { return close_handler && close_handler(); }

  std::string label_;
  std::optional<std::uint32_t> background;
  bool visible = false;
  bool fail_visibility = false;
  bool fail_geometry = false;
  app::Point position{100, 50};
  std::optional<app::PageSlot> level_meter;
  std::optional<app::PageSlot> idle_mark;
  app::Size size{900, 700};
  std::optional<app::RoundedBox> shape;
  std::vector<std::string> calls;
  std::function<bool()> close_handler;
};

class FakeTray final : public app::TrayIcon {
 public:
  Status set_menu(const std::vector<app::MenuEntry>& m) override {
    menu = m;
    // Counts the menu given at creation too, since create_tray goes through set_menu; a tray built
    // directly starts at 0.
    ++menu_sets;
    return {};
  }
  Status set_tooltip(const std::string& text) override {
    tooltip = text;
    return {};
  }
  std::vector<app::MenuEntry> menu;
  int menu_sets = 0;
  std::string tooltip;
};

class FakeAutoStart final : public AutoStart {
 public:
  Result<bool> is_enabled() override {
    // Fails whatever enabled holds, so a test can give the fake a real state that the caller
    // cannot see.
    if (query_fails) return fail("cannot read the autostart folder");
    return enabled;
  }
  Status enable() override {
    calls.push_back("enable");
    enabled = true;
    return {};
  }
  Status disable() override {
    calls.push_back("disable");
    enabled = false;
    return {};
  }
  bool enabled = false;
  bool query_fails = false;
  std::vector<std::string> calls;
};

class FakeShell final : public app::Shell {
 public:
  FakeShell() {
    windows["main"] = std::make_unique<FakeWindow>("main");
    windows["capsule"] = std::make_unique<FakeWindow>("capsule");
  }
  // An unknown label gives null, and a test removes a window by erasing its map entry. Pointers
  // handed out earlier dangle after that.
  app::Window* window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second.get();
  }
  // The downcast holds because the map stores nothing but FakeWindow. Null once "main" is erased.
  FakeWindow* main() { return static_cast<FakeWindow*>(window("main")); }
  bool has_default_icon() const override { return true; }
  bool desktop_prefers_dark() const override { return prefers_dark; }
  Result<std::unique_ptr<app::TrayIcon>> create_tray(const std::vector<app::MenuEntry>& menu,
                                                     const std::string& tooltip, app::TrayHandlers h) override {
    if (fail_tray) return fail("no tray today");
    auto t = std::make_unique<FakeTray>();
    (void)t->set_menu(menu);
    (void)t->set_tooltip(tooltip);
    // Taken before ownership moves to the caller. It dangles as soon as the caller destroys the
    // icon, and it stays null when creation fails.
    tray = t.get();
    handlers = std::move(h);
    return std::unique_ptr<app::TrayIcon>(std::move(t));
  }
  void exit(int code) override { exit_code = code; }

  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  FakeTray* tray = nullptr;
  app::TrayHandlers handlers;
  bool fail_tray = false;
  bool prefers_dark = false;
  // Empty until exit is called, which tells "never asked to exit" from "exit with code 0".
  std::optional<int> exit_code;
};

class MemoryKeyValueStore final : public app::KeyValueStore {
 public:
  Result<std::optional<nlohmann::json>> get(std::string_view key) override {
    if (fail_reads) return fail("cannot open settings.json");
    auto it = values.find(std::string(key));
    // A missing key is a success holding no value, distinct from the failure that fail_reads
    // gives.
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  Status set(std::string_view key, nlohmann::json value) override {
    // Returns before touching values or writes, so a failed write leaves the old entry and the
    // count as they were.
    if (fail_writes) return fail("read-only file system");
    values[std::string(key)] = std::move(value);
    ++writes;
    return {};
  }
  std::map<std::string, nlohmann::json> values;
  bool fail_reads = false;
  bool fail_writes = false;
  int writes = 0;
};

}  // namespace quor::test
