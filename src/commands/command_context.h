#pragma once
// What the bodies of the page's commands receive: the program's managed
// objects and the desktop services, as references and small interfaces, so
// every body runs the same against the real program and against a test's
// real stores and fakes.
//
// Lifetimes: every object referenced here outlives the Dispatcher that holds
// the bodies; the owner shuts the dispatcher down (Dispatcher::shutdown)
// before any of them goes.
//
// Thread safety: the contexts are filled once at set-up and only read
// afterwards; each referenced object states its own rules.

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/error.h"
#include "net/http_client.h"
#include "runtime/cancel_token.h"
#include "runtime/desktop_services.h"
#include "runtime/event_sink.h"
#include "runtime/shared_values.h"
#include "storage/config_manager.h"
#include "storage/dictionary_store.h"
#include "storage/history_store.h"
#include "storage/snippet_store.h"
#include "stt/stt_provider.h"

namespace quor::commands {

class HotkeySwitch;

// What the recording commands ask of the dictation pipeline. start and
// stop_and_process return at once and call `done` exactly once, on any
// thread: start when the start has finished or failed (at once when the
// pipeline was not Idle), stop when the dictation has been transcribed,
// polished, delivered and stored (at once when nothing was recording).
// Thread safety: any thread.
class RecordingControl {
 public:
  virtual ~RecordingControl() = default;
  virtual void start(std::function<void()> done) = 0;
  virtual void stop_and_process(std::function<void()> done) = 0;
  // Ends the current dictation at once, whatever it is doing.
  virtual void abort() = 0;
};

using Now = std::function<std::chrono::system_clock::time_point()>;
using DataDir = std::function<Result<std::filesystem::path>()>;

// The commands of settings and control, history, dictionary, snippets and
// statistics.
struct CommandContext {
  ConfigManager& config;
  HistoryStore& history;
  DictionaryStore& dictionary;
  SnippetStore& snippets;
  HotkeyModeCache& hotkey_mode;
  CloseToTrayCache& close_to_tray;
  UiLanguageCache& ui_language;
  HotkeyConflict& hotkey_conflict;
  // "config:updated" goes to the capsule through it.
  EventSink& events;
  RecordingControl& recording;
  HotkeySwitch& hotkeys;
  Opener& opener;
  // The start-at-login entry; null when the desktop offers none.
  AutoStart* auto_start = nullptr;
  // Relabels the tray menu after a language change; null without a tray.
  TrayPresence* tray = nullptr;
  // "settings.json", which reopen_settings_file reads again; null: that
  // command fails.
  SettingsFile* settings_file = nullptr;
  // The application data folder ("recordings" and "logs" live in it).
  DataDir app_data_dir;
  // The wall clock: "today" of the statistics, the time stamp of a snippet.
  Now now = [] { return std::chrono::system_clock::now(); };
};

// The connection tests, benchmarks, model list, promotions and feedback
// (their bodies live in the network commands' own module). Fields that
// module needs beyond these are added here.
struct NetworkCommandDeps {
  // get_promo reads `is_supporter` and `ui_language` through it.
  ConfigManager& config;
  // The folder of "promo-cache.json".
  DataDir app_data_dir;
  // The speech services' base addresses (tests point them at a local server).
  stt::SttEndpoints stt_endpoints;
  // Options of every per-call HTTP client (tests trust their own CA here).
  net::ClientOptions http;
  // Cancelled when the program shuts down: requests in flight take it, so
  // shutting down never waits for a network time-out.
  CancelToken shutdown;
  Now now = [] { return std::chrono::system_clock::now(); };
};

}  // namespace quor::commands
