/*
 * Drives the tray, close-button and geometry handlers against fake shell objects and checks what
 * they did to the window, the tray menu, the emitted events and the stored settings. The fixture
 * wires an AppState to the fakes; a test then adjusts a flag or field, calls a handler directly
 * and reads the fakes. The handlers run on the test's own thread, except where a test starts a
 * second one to check that settings writes or tray updates cross threads as intended.
 */
#include "app/handlers.h"
#include "core/json_record.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes.h"
#include "support/fake_ui_thread.h"
#include "support/recording_event_sink.h"

namespace quor::app {
namespace {

// Members are destroyed in reverse order, so app goes before the shell, ui and events it points
// to. Keep app declared after them.
class HandlersTest : public ::testing::Test {
 protected:
  HandlersTest() {
    app.shell = &shell;
    app.ui = &ui;
    app.events = &events;
    app.settings_file = settings;
    app.ui_language.set("en");
    app.close_to_tray.set(true);
    // Built directly and not through the shell's create_tray, so menu_sets starts at 0 and
    // shell.tray stays null.
    app.tray = std::make_unique<test::FakeTray>();
    // The deleter does nothing because app is a member of the fixture and must not be deleted
    // through this pointer. Resetting it makes the app look ended to whoever watches it.
    app.alive = std::shared_ptr<AppState>(&app, [](AppState*) {});
    tray = static_cast<test::FakeTray*>(app.tray.get());
  }
  // The first menu entry is the show/hide item; an empty menu gives an empty label.
  std::string show_hide_label() const { return tray->menu.empty() ? "" : tray->menu.front().label; }

  test::FakeShell shell;
  test::FakeUiThread ui;
  test::RecordingEventSink events;
  std::shared_ptr<test::MemoryKeyValueStore> settings = std::make_shared<test::MemoryKeyValueStore>();
  AppState app;
  test::FakeTray* tray = nullptr;
};

TEST_F(HandlersTest, PageItemsEmitShowFocusAndRefresh) {
  for (std::string id : {"about", "history", "settings"}) {
    events.clear();
    shell.main()->calls.clear();
    // Hidden again for each id, since the previous round left the window visible and "Hide Window"
    // must come from this round's show.
    shell.main()->visible = false;
    on_tray_menu_event(app, id);
    ASSERT_EQ(events.names(), std::vector<std::string>{"tray:" + id});
    EXPECT_EQ(events.events()[0].window, "");  // every window
    EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"show", "focus"}));
    EXPECT_EQ(show_hide_label(), "Hide Window");
  }
}

// The fake's own visible flag carries the state between the calls: the first show sets it, so the
// second call finds a visible window and hides it.
TEST_F(HandlersTest, ShowHideTogglesByVisibility) {
  on_tray_menu_event(app, "show_hide");
  EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(show_hide_label(), "Hide Window");

  on_tray_menu_event(app, "show_hide");
  EXPECT_EQ(shell.main()->calls.back(), "hide");
  EXPECT_EQ(show_hide_label(), "Show Window");

  // A failed visibility query counts as hidden: the window is shown.
  shell.main()->calls.clear();
  // Really visible, so a working query would lead to "hide"; getting "show" proves that the
  // failure decided it.
  shell.main()->visible = true;
  shell.main()->fail_visibility = true;
  on_tray_menu_event(app, "show_hide");
  EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"show", "focus"}));
}

TEST_F(HandlersTest, QuitRecordAndUnknownItems) {
  on_tray_menu_event(app, "nonsense");
  on_tray_menu_event(app, "record");  // no pipeline connected: nothing
  EXPECT_FALSE(shell.exit_code);
  EXPECT_TRUE(shell.main()->calls.empty());

  int toggles = 0;
  app.toggle_recording = [&] { ++toggles; };
  on_tray_menu_event(app, "record");
  EXPECT_EQ(toggles, 1);

  on_tray_menu_event(app, "quit");
  // An empty optional never equals 0, so this also proves that exit was called.
  EXPECT_EQ(shell.exit_code, 0);
}

// A page item emits no event either when the main window is gone, and the tray menu is not
// rebuilt.
TEST_F(HandlersTest, WithoutMainEveryWindowActionIsNothing) {
  shell.windows.erase("main");
  for (std::string id : {"about", "show_hide"}) on_tray_menu_event(app, id);
  on_tray_activate(app);
  on_second_instance(app);
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(tray->menu_sets, 0);
}

TEST_F(HandlersTest, MenuFollowsRecordingAndLanguage) {
  app.is_recording = [] { return true; };
  app.ui_language.set("ru");
  refresh_tray_menu(app);
  // The fixture's main window starts hidden, hence the "show" wording. Entry 2 is the recording
  // item, worded as "stop" because is_recording returns true.
  EXPECT_EQ(tray->menu[0].label, "Показать окно");
  EXPECT_EQ(tray->menu[2].label, "Остановить запись");
}

TEST_F(HandlersTest, ActivationShowsAndSecondInstanceDoesNotRefresh) {
  on_second_instance(app);
  EXPECT_EQ(shell.main()->calls, (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(tray->menu_sets, 0);

  // Hidden again so that "Hide Window" below depends on the activation showing the window and then
  // rebuilding the menu.
  shell.main()->visible = false;
  on_tray_activate(app);
  EXPECT_EQ(tray->menu_sets, 1);
  EXPECT_EQ(show_hide_label(), "Hide Window");
}

TEST_F(HandlersTest, CloseToTraySavesGeometryAndHides) {
  shell.main()->visible = true;
  shell.main()->position = {-15, 40};
  shell.main()->size = {1000, 720};
  // True tells the window to stay open. No background writer is set here, so the geometry is
  // already stored when the call returns.
  EXPECT_TRUE(on_main_close_requested(app));
  EXPECT_FALSE(shell.main()->visible);
  EXPECT_EQ(settings->values["window_state"], json::Value::parse(R"({"x":-15,"y":40,"width":1000,"height":720})"));
  // The menu has to be rebuilt after the hide; built before it, the label would still read "Hide
  // Window".
  EXPECT_EQ(show_hide_label(), "Show Window");
}

TEST_F(HandlersTest, CloseKeepsStoredGeometryWhenUnreadableOrOutOfBounds) {
  const auto stored = json::Value::parse(R"({"x":1,"y":2,"width":800,"height":600})");
  struct Case {
    const char* what;
    Point pos;
    Size size;
    bool fail_geometry;
  };
  // Each row spoils one thing and keeps the rest acceptable: a far-off position with a good size,
  // a width of 719 where 720 is the least accepted, or good values that cannot be queried. The
  // window must hide in each case, and the stored entry must survive.
  const Case cases[] = {
      {"minimised", {-32000, -32000}, {900, 700}, false},
      {"too narrow", {0, 0}, {719, 700}, false},
      {"query failed", {0, 0}, {900, 700}, true},
  };
  for (const auto& c : cases) {
    settings->values["window_state"] = stored;
    auto* main = shell.main();
    main->visible = true;
    main->position = c.pos;
    main->size = c.size;
    main->fail_geometry = c.fail_geometry;
    EXPECT_TRUE(on_main_close_requested(app)) << c.what;
    EXPECT_FALSE(main->visible) << c.what;
    EXPECT_EQ(settings->values["window_state"], stored) << c.what;
  }
}

TEST_F(HandlersTest, CloseWithoutCloseToTrayQuits) {
  app.close_to_tray.set(false);
  shell.main()->visible = true;
  EXPECT_TRUE(on_main_close_requested(app));
  EXPECT_FALSE(shell.main()->visible);
  EXPECT_EQ(shell.exit_code, 0);
  // Quitting this way does not save the geometry, unlike closing to the tray.
  EXPECT_EQ(settings->writes, 0);

  // Also when `main` is already gone.
  shell.exit_code.reset();
  shell.windows.erase("main");
  EXPECT_TRUE(on_main_close_requested(app));
  EXPECT_EQ(shell.exit_code, 0);
}

TEST_F(HandlersTest, GeometryIsWrittenByTheBackgroundWriter) {
  std::vector<std::function<void()>> jobs;
  // Holds the job back without running it, so the checks below can see the state between the close
  // and the write.
  app.background = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
  shell.main()->visible = true;
  EXPECT_TRUE(on_main_close_requested(app));
  EXPECT_FALSE(shell.main()->visible);
  EXPECT_EQ(settings->writes, 0);  // nothing written on the main thread
  ASSERT_EQ(jobs.size(), 1u);
  std::thread writer(jobs[0]);
  // The store has no lock, so the writer must finish before writes and values are read.
  writer.join();
  EXPECT_EQ(settings->writes, 1);
  EXPECT_EQ(settings->values["window_state"], json::Value::parse(R"({"x":100,"y":50,"width":900,"height":700})"));
}

TEST_F(HandlersTest, CloseSurvivesAFailingSettingsFile) {
  settings->fail_writes = true;
  shell.main()->visible = true;
  EXPECT_TRUE(on_main_close_requested(app));
  EXPECT_FALSE(shell.main()->visible);
}

TEST_F(HandlersTest, RestoreAppliesOnlyReadableInBoundsGeometry) {
  struct Case {
    const char* stored;  // nullptr: no entry
    bool applied;
  };
  // The first row sits on the accepted edge, x -999 with 720 by 480; x -1000 or width 719 falls
  // outside. An array is read as x, y, width, height. A missing field, a value of another type and
  // an absent entry all leave the window untouched.
  const Case cases[] = {
      {R"({"x":-999,"y":10,"width":720,"height":480})", true},
      {R"([5,6,1280,900])", true},
      {R"({"x":-1000,"y":0,"width":900,"height":700})", false},
      {R"({"x":0,"y":0,"width":719,"height":700})", false},
      {R"({"x":0,"y":0,"width":900})", false},
      {R"("garbage")", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    settings->values.clear();
    if (c.stored) settings->values["window_state"] = json::Value::parse(c.stored);
    shell.main()->calls.clear();
    restore_main_geometry(app);
    const std::vector<std::string> expected =
        c.applied ? std::vector<std::string>{"move", "resize"} : std::vector<std::string>{};
    EXPECT_EQ(shell.main()->calls, expected) << (c.stored ? c.stored : "absent");
  }
  settings->values["window_state"] = json::Value::parse("[5,6,1280,900]");
  restore_main_geometry(app);
  EXPECT_EQ(shell.main()->position, (Point{5, 6}));
  EXPECT_EQ(shell.main()->size, (Size{1280, 900}));

  // The good entry is still stored, so the empty call list can come just from the failed read.
  settings->fail_reads = true;
  shell.main()->calls.clear();
  restore_main_geometry(app);
  EXPECT_TRUE(shell.main()->calls.empty());
}

TEST_F(HandlersTest, TrayRefresherRunsOnTheMainThread) {
  TrayRefresher refresher(app);
  std::thread worker([&] {
    refresher.set_tooltip("Quor Dive — Recording...");
    refresher.refresh_menu();
  });
  worker.join();
  // The worker has been joined, so both calls were made by now, yet they are merely queued until
  // run_all runs them on this thread.
  EXPECT_EQ(tray->menu_sets, 0);  // nothing touched the tray off the main thread
  EXPECT_EQ(ui.run_all(), 2);
  EXPECT_EQ(tray->tooltip, "Quor Dive — Recording...");
  EXPECT_EQ(tray->menu_sets, 1);
}

// The queued calls must notice that the app has ended before they use it. The menu call would
// otherwise reach is_recording, which reports a failure, or the tray, which is already gone.
TEST_F(HandlersTest, TrayCallsPostedForAnAppThatEndedAreDropped) {
  TrayRefresher refresher(app);
  refresher.refresh_menu();
  refresher.set_tooltip("Quor Dive");
  app.alive.reset();  // the main loop ended: the teardown begins
  // The fixture's tray pointer dangles from here on, so this test must not use it again.
  app.tray.reset();
  app.is_recording = [] {
    ADD_FAILURE() << "a dropped call ran";
    return false;
  };
  EXPECT_EQ(ui.run_all(), 2);  // run, and dropped
}

}  // namespace
}  // namespace quor::app
