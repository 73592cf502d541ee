// A first start of the real program, end to end: with an empty data folder
// the main window shows the first-run wizard, which a person walks through
// with the mouse and keyboard: English, the speech key (tested against the
// local transcription server), the chat service (the key carried over from
// the speech step, the base address of a local chat server, tested), the
// demonstration and the tips. Finishing stores the choices and the keys and
// brings the login entry in line with the stored choice (the page's defaults
// on a first start: no login entry). Then the capsule,
// clicked while the microphone speaks and clicked again, puts the polished
// sentence into the focused window with one history row, its window
// following the states.
//
// The wizard's controls are found the way a screen reader finds them (the
// page's accessibility tree: role, name, place on screen, enabled, focused)
// and are then clicked and typed into with xdotool like a person would.

#include "desktop_harness.h"  // first: httplib before X11's macros

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "accessible_page.h"
#include "chat_server.h"
#include "platform/linux/secret/secret_credential_store.h"
#include "storage/service_keys.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::PageElement;

const std::string kSentence = "good morning open the door";

class OnboardingEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    chat_ = std::make_unique<test::ChatServer>(kApiKey);
  }

  void TearDown() override {
    if (HasFailure() && page_) std::fprintf(stderr, "--- the page ---\n%s\n", page_->describe().c_str());
    ProgramTest::TearDown();
    chat_.reset();
  }

  // Waits until the page has an element of that role and name for which
  // `ready` holds; fails the test when none comes (the page's tree is
  // printed at the end).
  std::optional<PageElement> wait_for(const std::string& role, const std::string& name,
                                      const std::function<bool(const PageElement&)>& ready = usable,
                                      std::chrono::milliseconds limit = 30s) {
    std::optional<PageElement> found;
    const bool came = test::pump_until(
        [&] {
          found = page_->find(role, name);
          return found && ready(*found);
        },
        limit);
    EXPECT_TRUE(came) << "no such [" << role << "] '" << name << "' on the page";
    return came ? found : std::nullopt;
  }

  static bool usable(const PageElement& e) { return e.enabled && e.showing && e.width > 0 && e.height > 0; }
  static bool shown(const PageElement& e) { return e.showing; }

  static void click(const PageElement& e) {
    test::run_command("xdotool mousemove " + std::to_string(e.centre_x()) + " " + std::to_string(e.centre_y()) +
                      " click 1");
  }

  // Clicks the control once it is usable.
  void click_on(const std::string& role, const std::string& name) {
    if (auto e = wait_for(role, name)) click(*e);
  }

  bool enabled(const std::string& role, const std::string& name) const {
    auto e = page_->find(role, name);
    return e && e->enabled;
  }

  // Gives the keyboard focus to a field: a click when it is in view, else
  // Tab from the element that has the focus, one element at a time.
  void focus(const std::string& role, const std::string& name) {
    auto is_it = [&](const std::optional<PageElement>& e) { return e && e->role == role && e->name == name; };
    auto field = wait_for(role, name, [](const PageElement& f) { return f.enabled; });
    if (!field) return;
    if (field->showing) {
      click(*field);
    } else {
      for (int i = 0; i < 10 && !is_it(page_->focused()); ++i) {
        const auto before = page_->focused();
        test::run_command("xdotool key Tab");
        // The next press only once this one has moved the focus.
        test::pump_until(
            [&] {
              const auto now = page_->focused();
              return now && (!before || now->role != before->role || now->name != before->name || now->x != before->x ||
                             now->y != before->y);
            },
            5s);
      }
    }
    wait_for(
        role, name, [](const PageElement& f) { return f.focused; }, 10s);
  }

  // Replaces the text of the focused field, as typed on the keyboard.
  static void type_over(const std::string& text) {
    test::run_command("xdotool key ctrl+a");
    test::run_command("xdotool type --delay 20 '" + text + "'");
  }

  // "settings.json" as the program wrote it ({} while unreadable).
  nlohmann::json stored_settings() const {
    std::ifstream in(data_dir() / "settings.json");
    auto json = nlohmann::json::parse(in, nullptr, false);
    return json.is_discarded() ? nlohmann::json::object() : json;
  }

  fs::path login_entry() const { return home() / ".config" / "autostart" / "quor-dive.desktop"; }

  std::unique_ptr<test::ChatServer> chat_;
  std::unique_ptr<test::AccessiblePage> page_;
};

TEST_F(OnboardingEndToEnd, FirstStartWizardSetsUpTheServicesAndTheCapsuleDictates) {
  ASSERT_FALSE(fs::exists(data_dir()));
  ASSERT_NO_FATAL_FAILURE(launch_program());
  page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);

  // Step 0: the wizard; English switches it at once (and is stored: the
  // record below).
  ASSERT_TRUE(wait_for("radio button", "English English", usable, 60s));
  click_on("radio button", "English English");
  wait_for("heading", "Welcome to Quor Dive", shown);
  click_on("push button", "Next");

  // Step 1: the speech key, tested against the local server; Next opens
  // only after a passed test.
  ASSERT_TRUE(wait_for("combo box", "Speech service"));
  EXPECT_FALSE(enabled("push button", "Next"));
  focus("password text", "API key");
  test::run_command("xdotool type --delay 20 '" + kApiKey + "'");
  click_on("push button", "Test");
  click_on("push button", "Next");
  ASSERT_FALSE(HasFailure());

  // Step 2: the chat service. The Groq key came over from step 1; the base
  // address is the local chat server's, and its model list is fetched.
  ASSERT_TRUE(wait_for("combo box", "AI service"));
  EXPECT_FALSE(enabled("push button", "Next"));
  focus("password text", "API key");
  focus("entry", "Base URL");
  type_over(chat_->base_url());
  wait_for("entry", "Base URL", [&](const PageElement& e) { return e.text == chat_->base_url(); });
  click_on("push button", "Test");
  click_on("push button", "Next");
  ASSERT_FALSE(HasFailure());
  bool listed = false;
  for (const auto& r : chat_->requests()) listed |= r.method == "GET" && r.path == "/v1/models";
  EXPECT_TRUE(listed) << "the model list was not fetched from the local server";

  // Step 3, the demonstration, and step 4, the tips.
  wait_for("heading", "Try it out", shown);
  click_on("push button", "Next");
  const auto get_started = wait_for("push button", "Get Started");
  ASSERT_TRUE(get_started);

  // Start-up made the login entry from the program's own defaults; the
  // wizard started from the page's, which do not start at login.
  ASSERT_TRUE(fs::exists(login_entry()));
  click(*get_started);

  // The wizard is done: the pages show, the choices are stored, the keys
  // are in the keyring and nowhere in the settings file.
  EXPECT_TRUE(test::pump_until([&] { return stored_settings().value("onboarding_completed", false); }, 20s))
      << stored_settings().dump(2);
  wait_for("link", "Settings", shown);
  const nlohmann::json config = stored_settings().value("zod_config", nlohmann::json::object());
  EXPECT_EQ(config.value("ui_language", ""), "en");
  EXPECT_EQ(config.value("stt_provider", ""), "groq-whisper");
  EXPECT_EQ(config.value("llm_base_url", ""), chat_->base_url());
  EXPECT_EQ(config.value("auto_start", true), false);
  EXPECT_EQ(config.value("output_mode", ""), "clipboard");
  EXPECT_TRUE(test::pump_until([&] { return !fs::exists(login_entry()); }, 10s))
      << "finishing did not bring the login entry in line with auto_start";
  {
    std::ifstream in(data_dir() / "settings.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(kApiKey), std::string::npos) << "a service key was written to settings.json";
  }
  for (const char* entry : {"stt_api_key", "llm_api_key"}) {
    SCOPED_TRACE(entry);
    auto stored = platform::SecretCredentialStore().get(kKeychainService, entry);
    ASSERT_TRUE(stored) << stored.error().what();
    EXPECT_EQ(stored->value_or(""), kApiKey);
  }
  ASSERT_FALSE(HasFailure());

  // The capsule dictates with what the wizard set up: the speech key and
  // the local chat service, which polishes the sentence.
  ASSERT_NO_FATAL_FAILURE(open_target_window());
  dictate_through_capsule(kSentence, test::ChatServer::polished(kSentence));
}

TEST_F(OnboardingEndToEnd, SkipOnAFirstStartStoresThePageDefaultsAndNoLoginEntryStays) {
  ASSERT_FALSE(fs::exists(data_dir()));
  ASSERT_NO_FATAL_FAILURE(launch_program());
  page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);
  ASSERT_TRUE(wait_for("heading", "Добро пожаловать в Quor Dive", shown, 60s));
  ASSERT_TRUE(fs::exists(login_entry())) << "start-up follows the program's own defaults";
  click_on("push button", "Пропустить");
  EXPECT_TRUE(test::pump_until([&] { return stored_settings().value("onboarding_completed", false); }, 20s))
      << stored_settings().dump(2);
  wait_for("link", "Настройки", shown);
  EXPECT_TRUE(test::pump_until([&] { return !fs::exists(login_entry()); }, 10s)) << "the login entry stayed";
  program_->stop();

  // Started again: the pages, with what the first start stored.
  ASSERT_NO_FATAL_FAILURE(launch_program());
  page_ = std::make_unique<test::AccessiblePage>(program_->pid(), kMainTitle);
  wait_for("link", "Настройки", shown, 60s);
  const nlohmann::json config = stored_settings().value("zod_config", nlohmann::json::object());
  EXPECT_EQ(config.value("output_mode", ""), "clipboard") << config.dump(2);
  EXPECT_EQ(config.value("auto_start", true), false);
  EXPECT_EQ(config.value("max_recording_seconds", 0), 30);
  EXPECT_EQ(config.value("capsule_opacity", 0.0), 1.0);
  EXPECT_EQ(config.value("stt_api_key", ""), "");
  EXPECT_EQ(config.value("llm_api_key", ""), "");
  EXPECT_FALSE(fs::exists(login_entry()));
}

}  // namespace
}  // namespace quor
