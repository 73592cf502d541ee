// The real program with a settings file it cannot use, as a person meets it:
// the main window says which settings file cannot be read and where (or
// which member of the settings is of the wrong type), leaves the file's bytes
// and the login entry alone, opens the data folder in the desktop's file
// manager (a fake one the test installs as the default for folders), and
// goes on to the pages once the file is repaired and Retry is pressed.
//
// The page is read and driven the way a screen reader and a person would:
// its accessibility tree, the mouse and the wheel (xdotool).

#include "desktop_harness.h"  // first: httplib before X11's macros

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>

#include "accessible_page.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::PageElement;

class SettingsFileEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (HasFailure() && page_) std::fprintf(stderr, "--- the page ---\n%s\n", page_->describe().c_str());
    ProgramTest::TearDown();
  }

  // Waits until the page has that element, showing; fails the test when
  // none comes.
  std::optional<PageElement> wait_for(const std::string& role, const std::string& name,
                                      std::chrono::milliseconds limit = 30s) {
    std::optional<PageElement> found;
    const bool came = test::pump_until(
        [&] {
          found = page_->find(role, name);
          return found && found->showing && found->enabled && found->width > 0;
        },
        limit);
    EXPECT_TRUE(came) << "no such [" << role << "] '" << name << "' on the page";
    return came ? found : std::nullopt;
  }

  // Waits until some element of the page holds `text`.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = 30s) {
    return test::pump_until(
        [&] {
          const auto texts = page_->texts();
          return std::any_of(texts.begin(), texts.end(),
                             [&](const std::string& t) { return t.find(text) != std::string::npos; });
        },
        limit);
  }

  static void click(const PageElement& e) {
    test::run_command("xdotool mousemove " + std::to_string(e.centre_x()) + " " + std::to_string(e.centre_y()) +
                      " click 1");
  }

  void click_on(const std::string& role, const std::string& name) {
    if (auto e = wait_for(role, name)) click(*e);
  }

  fs::path settings_file() const { return data_dir() / "settings.json"; }

  // Where the fake file manager writes what it was asked to open.
  fs::path opened_record() const { return home() / "file-manager-opened.txt"; }

  static std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The desktop's default application for folders, in this test's private
  // home: a script that writes its arguments down, so the folder button is
  // checked the same way whatever file managers the machine has.
  void install_fake_file_manager() const {
    const fs::path bin = home() / "bin";
    fs::create_directories(bin);
    const fs::path script = bin / "fake-file-manager";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened_record().string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const fs::path applications = home() / ".local" / "share" / "applications";
    fs::create_directories(applications);
    std::ofstream(applications / "fake-file-manager.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake file manager\nExec=" << script.string()
        << " %U\nMimeType=inode/directory;\nNoDisplay=true\n";
    fs::create_directories(home() / ".config");
    std::ofstream(home() / ".config" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=fake-file-manager.desktop\n";
  }

  std::string sha256() const {
    return test::run_command("sha256sum '" + settings_file().string() + "' | cut -d' ' -f1");
  }

  fs::path login_entry() const { return home() / ".config" / "autostart" / "quor-dive.desktop"; }

  // Whether the main window is hidden within a few seconds.
  static bool main_window_went_to_tray() {
    return test::pump_until(
        [] {
          return test::run_command("timeout 5 xdotool search --onlyvisible --name '^" + kMainTitle +
                                   "$' 2>/dev/null | head -n1")
              .empty();
        },
        10s);
  }

  // Asks the main window to close, as its title bar's close button does.
  static void close_main_window() {
    const std::string id = test::run_command("timeout 5 xdotool search --onlyvisible --name '^" + kMainTitle +
                                             "$' 2>/dev/null | head -n1");
    ASSERT_FALSE(id.empty()) << "the main window is not shown";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = std::stoul(id);
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, ev.xclient.window, False, NoEventMask, &ev);
    XCloseDisplay(display);
  }

  std::unique_ptr<test::AccessiblePage> page_;
};

TEST_F(SettingsFileEndToEnd, AnUnreadableSettingsFileIsNamedLeftAloneAndUsedOnceRepaired) {
  // One comma missing after "theme": the parser stops at line 5, column 17.
  fs::create_directories(data_dir());
  {
    std::ofstream(settings_file()) << "{\n"
                                      "  \"onboarding_completed\": true,\n"
                                      "  \"zod_config\": {\n"
                                      "    \"theme\": \"light\"\n"
                                      "    \"ui_language\": \"en\",\n"
                                      "    \"auto_start\": false,\n"
                                      "    \"output_mode_migrated\": true\n"
                                      "  }\n"
                                      "}\n";
  }
  const std::string broken = sha256();
  ASSERT_EQ(broken.size(), 64u);
  ASSERT_NO_FATAL_FAILURE(launch_program());
  page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);

  // No language can be read from the file: the page's own, Russian.
  ASSERT_TRUE(wait_for("heading", "Не удаётся прочитать файл настроек", 60s));
  EXPECT_TRUE(wait_for_text(settings_file().string() + ", строка 5, столбец 17"))
      << ::testing::PrintToString(page_->texts());
  EXPECT_TRUE(wait_for_text("Quor Dive не будет изменять этот файл"));
  EXPECT_FALSE(page_->find("push button", "Пропустить")) << "the set-up shows";
  EXPECT_EQ(sha256(), broken);

  // Retry while it is still broken: said so, and still nothing written.
  click_on("push button", "Повторить");
  EXPECT_TRUE(wait_for_text("Файл по-прежнему не читается."));
  EXPECT_EQ(sha256(), broken);
  ASSERT_FALSE(HasFailure());

  // Repaired by hand, then Retry: the program reads it and the pages show,
  // in the file's language.
  {
    std::ofstream(settings_file()) << R"({"onboarding_completed": true, "zod_config": {"theme": "light",
        "ui_language": "en", "auto_start": false, "output_mode_migrated": true}})";
  }
  click_on("push button", "Повторить");
  EXPECT_TRUE(wait_for("link", "Settings"));
  EXPECT_TRUE(wait_for_output("settings.json can be read again", 10s)) << program_->output();
}

TEST_F(SettingsFileEndToEnd, ASettingsMemberOfAnotherTypeIsNamedAndTheDefaultsStayInside) {
  // What a hand edit or another version leaves: one member, "hotkey", is a
  // number. The rest are the user's settings, which a save of the defaults
  // would lose.
  fs::create_directories(data_dir());
  {
    std::ofstream(settings_file())
        << R"({"onboarding_completed":true,"zod_config":{"ui_language":"en","theme":"dark","hourly_rate":50,)"
           R"("currency":"$","auto_start":false,"hotkey":5,"output_mode_migrated":true}})";
  }
  const std::string broken = sha256();
  ASSERT_EQ(broken.size(), 64u);
  install_fake_file_manager();
  ASSERT_NO_FATAL_FAILURE(launch_program());
  page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);

  ASSERT_TRUE(wait_for("heading", "Не удаётся прочитать файл настроек", 60s));
  EXPECT_TRUE(wait_for_text("`hotkey`")) << ::testing::PrintToString(page_->texts());
  EXPECT_TRUE(wait_for_text(settings_file().string()));
  EXPECT_FALSE(page_->find("push button", "Пропустить")) << "the set-up shows";
  EXPECT_TRUE(wait_for_output("running on the default settings", 5s)) << program_->output();
  // The defaults ask for a login entry; the user's file said no.
  EXPECT_FALSE(fs::exists(login_entry()));
  EXPECT_EQ(sha256(), broken);

  // The folder button opens the data folder in the desktop's file manager.
  click_on("push button", "Открыть папку");
  EXPECT_TRUE(test::pump_until([&] { return fs::exists(opened_record()); }, 10s)) << "no file manager was started";
  EXPECT_NE(read_file(opened_record()).find(data_dir().string()), std::string::npos) << read_file(opened_record());

  // Closing the window to the tray would store its place: refused.
  ASSERT_NO_FATAL_FAILURE(close_main_window());
  EXPECT_TRUE(main_window_went_to_tray()) << "the main window did not go to the tray";
  EXPECT_EQ(sha256(), broken);
  program_->stop();
  EXPECT_EQ(sha256(), broken);
  EXPECT_FALSE(fs::exists(login_entry()));
  ASSERT_FALSE(HasFailure());

  // Started again and repaired by hand while it runs: Retry reaches the
  // pages, in the user's language.
  ASSERT_NO_FATAL_FAILURE(launch_program());
  page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);
  ASSERT_TRUE(wait_for("heading", "Не удаётся прочитать файл настроек", 60s));
  {
    std::ofstream(settings_file())
        << R"({"onboarding_completed":true,"zod_config":{"ui_language":"en","theme":"dark","hourly_rate":50,)"
           R"("currency":"$","auto_start":false,"hotkey":"Ctrl+Space","output_mode_migrated":true}})";
  }
  click_on("push button", "Повторить");
  EXPECT_TRUE(wait_for("link", "Settings"));
  EXPECT_TRUE(wait_for_output("settings.json can be read again", 10s)) << program_->output();
  EXPECT_FALSE(fs::exists(login_entry()));
}

TEST_F(SettingsFileEndToEnd, ASettingsPathThatIsNoRegularFileIsNamedAtOnceAndNeverReplaced) {
  // A named pipe would hold the start-up until something writes to it, and
  // /dev/zero never ends.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file but a named pipe"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file but a device"},
  };
  fs::create_directories(data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(settings_file());
    c.make(settings_file());
    if (HasFatalFailure()) return;
    const auto kind = fs::symlink_status(settings_file()).type();
    // The same kind of file, and no temporary one beside it.
    const auto unchanged = [&] {
      bool temporary = false;
      for (const auto& e : fs::directory_iterator(data_dir()))
        temporary = temporary || e.path().filename().string().starts_with("settings.json.");
      return fs::symlink_status(settings_file()).type() == kind && !temporary;
    };
    ASSERT_NO_FATAL_FAILURE(launch_program());
    page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);

    ASSERT_TRUE(wait_for("heading", "Не удаётся прочитать файл настроек", 60s));
    EXPECT_TRUE(wait_for_text(c.reason)) << ::testing::PrintToString(page_->texts());
    EXPECT_TRUE(wait_for_text(settings_file().string()));
    EXPECT_TRUE(wait_for_output("running on the default settings", 5s)) << program_->output();
    EXPECT_TRUE(unchanged());

    // Retry looks again without opening it, and says it still cannot be used.
    click_on("push button", "Повторить");
    EXPECT_TRUE(wait_for_text("Файл по-прежнему не читается."));
    EXPECT_TRUE(unchanged());

    // Closing the window to the tray would store its place: refused.
    ASSERT_NO_FATAL_FAILURE(close_main_window());
    EXPECT_TRUE(main_window_went_to_tray()) << "the main window did not go to the tray";
    program_->stop();
    EXPECT_TRUE(unchanged());
    if (kind == fs::file_type::symlink) {
      EXPECT_EQ(fs::read_symlink(settings_file()), "/dev/zero");
    }
    ASSERT_FALSE(HasFailure());
  }
}

}  // namespace
}  // namespace quor
