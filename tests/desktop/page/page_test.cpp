// The real page (the embedded build) in real web views, with a stand-in for
// the program's commands: both windows render, commands round-trip, events
// reach the page, and the interface language kept in local storage survives
// a restart of the process.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gtk/assets.h"
#include "platform/linux/gtk/gtk_shell.h"
#include "platform/linux/gtk/gtk_ui_thread.h"

extern char** environ;

namespace quor::platform::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The program's policy (app/run.cpp) without the external hosts: the page
// needs none of them.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'";

// run_child() sets both variables and DISABLED_ChildPhase reads them; without them that test skips
// itself.
constexpr const char* kPhaseVar = "QUOR_PAGE_TEST_PHASE";
constexpr const char* kDataVar = "QUOR_PAGE_TEST_DATA";

Json stored_config(const std::string& language) {
  return {{"stt_provider", "groq-whisper"},
          {"stt_api_key", ""},
          {"stt_language", "multi"},
          {"llm_provider", "groq"},
          {"llm_api_key", ""},
          {"llm_model", "openai/gpt-oss-120b"},
          {"llm_base_url", "https://api.groq.com/openai/v1"},
          {"polish_enabled", true},
          {"translate_enabled", false},
          {"target_lang", "en"},
          {"hotkey", "Ctrl+Space"},
          {"hotkey_mode", "hold"},
          {"output_mode", "keyboard"},
          {"selected_text_enabled", false},
          {"theme", "light"},
          {"auto_start", false},
          {"close_to_tray", true},
          {"start_minimized", false},
          {"max_recording_seconds", 900},
          {"ui_language", language},
          {"capsule_auto_hide", false},
          {"capsule_opacity", 0.7},
          {"hourly_rate", 0},
          {"currency", "₽"},
          {"is_supporter", false},
          {"output_mode_migrated", true}};
}

// Answers the page's commands as a configured program would and records
// every call with its window. Commands named in `held` are never answered.
struct FakeProgram {
  std::string language = "en";
  // Matched by command name alone, whichever window calls. Set it before the window opens, since
  // the page asks for its settings as it starts.
  std::vector<std::string> held;
  std::vector<std::pair<std::string, std::string>> calls;  // window, command
  // An entry keeps its responder, and this struct outlives the shell in PageShell, so run_phase()
  // empties the list before it resets the shell.
  std::vector<commands::Invocation> parked;                // held calls, still pending in the page

  void operator()(commands::Invocation inv) {
    // Recorded before the check for held commands, so count() includes calls that never get an
    // answer.
    calls.emplace_back(inv.window, inv.name);
    for (auto& h : held) {
      if (h == inv.name) {
        parked.push_back(std::move(inv));
        return;
      }
    }
    static const std::map<std::string, Json> answers = {
        {"get_history", Json::array()},
        {"get_dictionary", Json::array()},
        {"get_snippets", Json::array()},
        {"get_hotkey_conflict", nullptr},
        {"get_promo", Json::array()},
        {"get_time_stats", {{"days", Json::array()}, {"since", nullptr}}},
        {"get_stats", {{"total_dictations", 0}, {"total_words", 0}, {"today", 0}, {"streak", 0}}},
        {"plugin:app|version", "0.7.11"},
        {"plugin:store|get", true},
        {"plugin:window|current_monitor",
         {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}, {"scaleFactor", 1}}},
        {"plugin:window|outer_position", {{"x", 930}, {"y", 940}}},
    };
    // Kept out of the static table, which is built once, because this answer depends on the
    // current `language`.
    if (inv.name == "get_config") return inv.responder->resolve(stored_config(language));
    if (auto it = answers.find(inv.name); it != answers.end()) return inv.responder->resolve(it->second);
    // A command without an entry is still answered, with null, so the page does not wait on it for
    // ever.
    inv.responder->resolve(nullptr);
  }

  int count(const std::string& window, const std::string& name) const {
    int n = 0;
    for (auto& [w, c] : calls) n += (w == window && c == name);
    return n;
  }
};

// Runs the main loop until `done` holds or `limit` passes.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  auto end = std::chrono::steady_clock::now() + limit;
  // `done` is tested before the clock, so it runs at least once, and a condition that already
  // holds returns true without touching the main loop.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE keeps the iteration from blocking: with no event due, a blocking one could sleep past
    // the limit. The 2 ms pause below keeps the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// Searches depth first and returns the first web view, or null. Only the list is freed, as the
// widgets in it still belong to their container.
WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = find_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// Needs the exact title, so each window a test opens has its own. The view returned is borrowed
// from its window and must not be used after the shell is gone.
WebKitWebView* view_of(const char* title) {
  WebKitWebView* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t && !found; t = t->next) {
    const char* this_title = gtk_window_get_title(GTK_WINDOW(t->data));
    if (this_title && std::string(this_title) == title) found = find_view(GTK_WIDGET(t->data));
  }
  g_list_free(tops);
  return found;
}

// The JSON value of `expression` evaluated in the page, or nullopt.
std::optional<Json> evaluate(WebKitWebView* view, const std::string& expression) {
  struct Result {
    bool done = false;
    std::optional<Json> value;
  } result;
  // The value crosses as JSON text: 9 arrives as "9" and is parsed back to a number. An expression
  // that throws, or gives undefined, yields no string and so ends as nullopt.
  std::string script = "JSON.stringify(" + expression + ")";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          // With exceptions off, bad text gives a discarded value instead of throwing through
          // GLib's C frames.
          r->value = Json::parse(text, nullptr, false);
          g_free(text);
        }
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        r->done = true;
      },
      &result);
  // The callback is delivered by the main loop, so the loop has to run here, even when page_says()
  // is already inside a run_until() of its own.
  run_until([&] { return result.done; }, 5s);
  return result.value;
}

bool page_says(WebKitWebView* view, const std::string& expression, const Json& expected,
               std::chrono::milliseconds limit = 20s) {
  // Kept outside the lambda so that the failure message can show what the page said last.
  std::optional<Json> last;
  // Evaluates again until the value matches, which lets a test ask before the page has rendered.
  // The limit is looked at between evaluations, so a slow one can overrun it by up to its own 5 s.
  bool ok = run_until(
      [&] {
        last = evaluate(view, expression);
        return last && *last == expected;
      },
      limit);
  if (!ok) ADD_FAILURE() << expression << " is " << (last ? last->dump() : "(no value)") << ", not " << expected.dump();
  return ok;
}

// The order of the members matters: they are destroyed in reverse, so the shell goes first, while
// the UI thread object it was created with and the program its callback calls still exist.
struct PageShell {
  GtkUiThread ui;
  FakeProgram program;
  std::unique_ptr<GtkShell> shell;

  explicit PageShell(const fs::path& data_dir = {}) {
    ShellConfig config;
    config.content_security_policy = kPolicy;
    config.assets = embedded_assets();
    // Without a folder both paths keep the defaults of ShellConfig. The restart test passes one,
    // so that its two processes share the same storage.
    if (!data_dir.empty()) {
      config.website_data_dir = data_dir / "webview";
      config.website_cache_dir = data_dir / "cache";
    }
    config.on_invoke = [this](commands::Invocation inv) { program(std::move(inv)); };
    auto created = GtkShell::create(std::move(config), ui);
    // A constructor cannot use ASSERT_*, which returns from the function, so a failed creation is
    // thrown and gtest reports it.
    if (!created) throw std::runtime_error(created.error().chain());
    shell = std::move(*created);
  }

  void open_main() {
    // A failed ASSERT leaves only this helper, and the caller goes on. Both callers therefore
    // check the view they look up afterwards.
    ASSERT_TRUE(shell->add_window({.label = "main", .title = "page test main", .width = 900, .height = 700}));
    ASSERT_TRUE(shell->window("main")->show());
  }
};

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    // Only a non-empty set of assets without the real page is skipped; with no assets at all the
    // test goes on.
    if (!embedded_assets().empty() && !has_page()) GTEST_SKIP() << "the fallback page is embedded (QUOR_UI=OFF)";
  }
  // The built page is told from the fallback by having at least one file under assets/.
  static bool has_page() {
    for (auto& a : embedded_assets())
      if (std::string_view(a.path).starts_with("assets/")) return true;
    return false;
  }
};

TEST_F(PageTest, BothWindowsRenderTalkToTheProgramAndFollowEvents) {
  PageShell page;
  page.open_main();
  ASSERT_TRUE(page.shell->add_window({.label = "capsule",
                                      .title = "page test capsule",
                                      .fragment = "#capsule",
                                      .width = 260,
                                      .height = 120,
                                      .decorated = false}));
  ASSERT_TRUE(page.shell->window("capsule")->show());
  WebKitWebView* main = view_of("page test main");
  WebKitWebView* capsule = view_of("page test capsule");
  ASSERT_TRUE(main && capsule);

  // The start-up's commands round-trip: the settings are asked for only
  // after the store said the onboarding is done.
  ASSERT_TRUE(run_until([&] { return page.program.count("main", "get_snippets") == 1; }))
      << "the main window's page did not start";
  EXPECT_EQ(page.program.count("main", "plugin:store|get"), 1);
  EXPECT_TRUE(page_says(main, "[...document.querySelectorAll('nav[aria-label=\"Main navigation\"] a')].length", 9));
  EXPECT_TRUE(page_says(main, "document.querySelector('nav a[aria-current=\"page\"]').textContent", "Home"));
  EXPECT_TRUE(page_says(main, "getComputedStyle(document.querySelector('aside')).width", "208px"));

  ASSERT_TRUE(run_until([&] { return page.program.count("capsule", "get_config") >= 1; }))
      << "the capsule's page did not start";
  EXPECT_TRUE(page_says(capsule, "document.getElementById('root').childElementCount > 0", true));
  // This absence means something only because the capsule's page is known to have started by now.
  EXPECT_EQ(page.program.count("capsule", "get_snippets"), 0) << "the capsule runs the main window's start-up";

  // Events reach the page: back to idle refreshes the history, and the tray's
  // about item opens the about page.
  const int before = page.program.count("main", "get_history");
  // The count was read just before, so exactly one more call is expected: from 1 it must reach 2.
  page.shell->emit("main", "pipeline:state", "idle");
  EXPECT_TRUE(run_until([&] { return page.program.count("main", "get_history") == before + 1; }));
  page.shell->emit("", "tray:about", nullptr);
  EXPECT_TRUE(page_says(main, "location.hash", "#/about"));
  // Until the heading exists the && gives null instead of throwing, and page_says() simply asks
  // again.
  EXPECT_TRUE(page_says(main, "document.querySelector('main h1') && document.querySelector('main h1').textContent",
                        "Quor Dive"));
}

// One run of the program's page in a child process (see below).
int run_phase(const std::string& phase, const fs::path& data_dir) {
  // The result becomes the child's exit code, so each step has its own number: 2 no display, 3 no
  // web view, 4 wrong page content, 5 another recorded failure, 0 success.
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  PageShell page(data_dir);
  if (phase == "write") {
    page.program.language = "en";  // the stored settings say English: the page remembers it
  } else {
    page.program.held = {"get_config", "plugin:store|get"};  // only local storage can tell the language
  }
  page.open_main();
  WebKitWebView* main = view_of("page test main");
  if (!main) return 3;
  // The write phase only reads local storage: the page has to store the language itself, and the
  // wait lasts until it has.
  bool ok = phase == "write" ? page_says(main, "localStorage.getItem('ui_language')", "en")
                             : page_says(main, "[document.documentElement.lang, document.body.innerText.trim()]",
                                         Json::array({"en", "Loading…"}));
  if (!ok) return 4;
  // Leave as the program does: the main loop ends and the shell goes.
  page.program.parked.clear();
  page.shell.reset();
  // The condition never holds, so this just runs the main loop for 200 ms, giving work queued by
  // the shell's teardown a chance to finish before the process exits.
  run_until([] { return false; }, 200ms);
  return ::testing::Test::HasFailure() ? 5 : 0;
}

// Runs this same test binary again with only the child test selected, since a restart needs a
// process that shares no memory with the first. Blocks until the child ends.
int run_child(const std::string& phase, const fs::path& data_dir) {
  std::string filter = "--gtest_filter=PageTest.DISABLED_ChildPhase";
  std::string also = "--gtest_also_run_disabled_tests";
  char self[] = "/proc/self/exe";
  std::vector<char*> argv = {self, filter.data(), also.data(), nullptr};
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.push_back(std::string(kPhaseVar) + "=" + phase);
  env_strings.push_back(std::string(kDataVar) + "=" + data_dir.string());
  std::vector<char*> envp;
  // These pointers lead into the strings above, so nothing may be added to env_strings from here
  // on: growing the vector could move them. The strings also have to live until posix_spawn()
  // returns.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code and gives -1, as a failed spawn does; -1 cannot be
  // mistaken for a code from run_phase().
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The DISABLED_ prefix keeps this out of ordinary runs; run_child() enables it by flag and filter.
TEST_F(PageTest, DISABLED_ChildPhase) {
  const char* phase = std::getenv(kPhaseVar);
  const char* dir = std::getenv(kDataVar);
  if (!phase || !dir) GTEST_SKIP() << "run by LanguageSurvivesARestart";
  int code = run_phase(phase, dir);
  // _Exit() runs no exit handlers or static destructors and need not flush stdio, so the failure
  // messages are flushed first. It also makes run_phase()'s code the exit status in place of
  // gtest's own.
  std::fflush(nullptr);
  std::_Exit(code);
}

TEST_F(PageTest, LanguageSurvivesARestart) {
  char pattern[] = "/tmp/quor-page-XXXXXX";
  // mkdtemp() replaces the X's in the array itself, so `pattern` holds the real path only after
  // this call.
  ASSERT_TRUE(mkdtemp(pattern));
  fs::path dir = pattern;
  // The write phase must come first, as it fills the storage that the second process reads.
  // EXPECT, not ASSERT, lets the test reach the removal of the folder after a failure.
  EXPECT_EQ(run_child("write", dir), 0) << "the first run did not store the language";
  EXPECT_EQ(run_child("read", dir), 0) << "the second run did not start in the stored language";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor::platform::gtk
