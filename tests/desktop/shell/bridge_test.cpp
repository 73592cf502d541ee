// The command bridge in a real web view: a page served by the program's
// scheme calls commands, gets their answers (also from worker threads) and
// receives an event sent to its window by label.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/linux/gtk/gtk_shell.h"
#include "platform/linux/gtk/gtk_ui_thread.h"

namespace quor::platform::gtk {
namespace {

// Drives a GTK main loop in which the page's script posts commands to the invoke handler and
// reports each outcome back as another command. The handler collects those reports and ends the
// loop at the fourth. The checks run only after the loop has ended and the worker threads are
// joined, so they read the collected data with nothing still running.
constexpr std::string_view kIndex = R"(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="test.js"></script></head><body></body></html>)";

// Reports everything back through the bridge itself.
constexpr std::string_view kScript = R"(
const ipc = window.webkit.messageHandlers.ipc;
const report = (args) => ipc.postMessage({ name: 'report', args });
window.__quorEvent = (event, payload) => report({ event, payload: JSON.parse(payload) });
ipc.postMessage({ name: 'ping', args: { n: 41 } }).then((r) => report({ answer: r }));
ipc.postMessage({ name: 'nope' }).then((r) => report({ unknown: r }));
report({ secure: window.isSecureContext, origin: location.origin, inline: typeof evalWorks });
)";

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(Bridge, PageCallsCommandsAndReceivesEvents) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const EmbeddedAsset assets[] = {
      {"index.html", "text/html", bytes(kIndex), kIndex.size(), false},
      {"test.js", "text/javascript", bytes(kScript), kScript.size(), false},
  };
  GtkUiThread ui;
  std::vector<nlohmann::json> reports;
  std::vector<std::string> callers;
  GtkShell* shell_ptr = nullptr;
  std::vector<std::thread> workers;

  ShellConfig config;
  // This policy blocks inline script, so the page has to load its code from test.js as an asset of
  // its own.
  config.content_security_policy = "default-src 'self'; script-src 'self'";
  config.assets = assets;
  // The handler is set before the shell exists, so it captures shell_ptr by reference. The pointer
  // must be filled in before the window is added and its page can call.
  config.on_invoke = [&](commands::Invocation inv) {
    callers.push_back(inv.window);
    if (inv.name == "ping") {
      // Answer from another thread, after sending an event to the window.
      shell_ptr->emit(inv.window, "test:pong", {{"n", inv.args["n"]}});
      // The invocation moves into the worker, so the emit above has to read it first. With n = 41
      // the answer is 42.
      workers.emplace_back([inv = std::move(inv)] { inv.responder->resolve(inv.args["n"].get<int>() + 1); });
    } else if (inv.name == "report") {
      reports.push_back(inv.args);
      inv.responder->resolve(nullptr);
      // The four are the secure, answer, unknown and event reports, in whatever order they arrive.
      if (reports.size() == 4) gtk_main_quit();
    } else {
      inv.responder->reject(commands::not_found_error(inv.name));
    }
  };
  auto shell = GtkShell::create(std::move(config), ui);
  ASSERT_TRUE(shell) << shell.error().chain();
  shell_ptr = shell->get();
  ASSERT_TRUE((*shell)->add_window({.label = "main", .title = "bridge test", .fragment = "#x"}));

  // Bounds the wait: if a report is missing, the loop still ends after 30 seconds and the size
  // check below fails.
  guint timeout = g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  g_source_remove(timeout);
  // Joined before the assertion below can return early, since destroying a joinable thread
  // terminates the process.
  for (auto& t : workers) t.join();

  ASSERT_EQ(reports.size(), 4u) << "the page did not report everything in time";
  std::map<std::string, nlohmann::json> by_key;
  for (auto& r : reports) {
    // Each report carries exactly one of these keys, so indexing by it makes arrival order
    // irrelevant.
    for (const char* key : {"secure", "answer", "unknown", "event"})
      if (r.contains(key)) by_key[key] = r;
  }
  EXPECT_EQ(by_key["secure"], (nlohmann::json{{"secure", true}, {"origin", "quor://app"}, {"inline", "undefined"}}));
  EXPECT_EQ(by_key["answer"]["answer"], (nlohmann::json{{"ok", true}, {"value", 42}}));
  // A rejected command still fulfils the page's promise; failure shows in the ok flag.
  EXPECT_EQ(by_key["unknown"]["unknown"], (nlohmann::json{{"ok", false}, {"error", "command nope not found"}}));
  EXPECT_EQ(by_key["event"], (nlohmann::json{{"event", "test:pong"}, {"payload", {{"n", 41}}}}));
  for (auto& c : callers) EXPECT_EQ(c, "main");
}

}  // namespace
}  // namespace quor::platform::gtk
