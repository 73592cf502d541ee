#pragma once
// AppState: the application handle. It owns every object that set-up creates
// and that lives until exit (the program's only long-lived mutable state),
// and it knows the shell, the main thread and the page's event sink.
//
// Thread safety: the shell pointers and the tray are main-thread only. The
// caches, the stores and the settings manager guard themselves and may be used
// from any thread. Members are filled once by setup_zod on the main thread
// before the main loop delivers any event, and never replaced afterwards.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell.h"
#include "core/error.h"
#include "runtime/desktop_services.h"
#include "runtime/event_sink.h"
#include "runtime/shared_values.h"
#include "runtime/ui_thread.h"
#include "shared_config/default_models.h"
#include "storage/config_manager.h"
#include "storage/credential_store.h"
#include "storage/dictionary_store.h"
#include "storage/history_store.h"
#include "storage/service_keys.h"
#include "storage/settings_file.h"
#include "storage/snippet_store.h"

namespace quor::app {

// A key of the shared settings file "settings.json". The one object behind it
// is shared with the settings manager, so writers of different keys never
// overwrite each other. Thread safety: any thread.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The value of `key`; nullopt when the file or the key is absent.
  [[nodiscard]] virtual Result<std::optional<nlohmann::json>> get(std::string_view key) = 0;
  // The same value with the keys that its objects gave twice in the file
  // (the value holds the last of each), for a reader that refuses them. A
  // store that keeps no such record gives get()'s value with none.
  [[nodiscard]] virtual Result<std::optional<json::Document>> get_document(std::string_view key) {
    auto value = get(key);
    if (!value) return fail(std::move(value.error()));
    if (!*value) return std::optional<json::Document>();
    return std::optional<json::Document>(json::Document{std::move(**value), {}, {}});
  }
  // Sets `key` and writes the file at once.
  [[nodiscard]] virtual Status set(std::string_view key, nlohmann::json value) = 0;
};

struct AppState {
  // The shell (main thread only).
  Shell* shell = nullptr;
  runtime::UiThread* ui = nullptr;
  EventSink* events = nullptr;

  // Desktop services.
  AutoStart* auto_start = nullptr;
  Opener* opener = nullptr;

  // The settings file shared with the settings manager (the window geometry
  // and the page's key go through it).
  std::shared_ptr<KeyValueStore> settings_file;

  // Storage, created by set-up; ConfigManager and the stores are the managed
  // objects the commands and the pipeline use.
  std::unique_ptr<SettingsFile> settings_store;
  CredentialStore* credentials = nullptr;
  std::unique_ptr<ServiceKeys> service_keys;
  std::unique_ptr<DefaultModelsOnce> default_models;
  std::unique_ptr<ConfigManager> config;
  std::unique_ptr<HistoryStore> history;
  std::unique_ptr<DictionaryStore> dictionary;
  std::unique_ptr<SnippetStore> snippets;

  // Managed values read by the handlers.
  HotkeyModeCache hotkey_mode;
  CloseToTrayCache close_to_tray;
  UiLanguageCache ui_language;
  HotkeyConflict hotkey_conflict;

  // The tray icon (main thread only); empty until set-up builds it.
  std::unique_ptr<TrayIcon> tray;

  // Hooks of the dictation pipeline; absent until the pipeline is connected.
  // is_recording: whether a dictation is in the Recording state.
  std::function<bool()> is_recording;
  // toggle_recording: starts or stops a dictation (the tray's "record" item);
  // must return at once and do its work off the main thread.
  std::function<void()> toggle_recording;

  // Runs a job off the main thread, after the jobs handed over before it:
  // the handlers' writes of "settings.json" (each flushes the file to disk,
  // and the settings manager may hold the file's lock on a pool thread).
  // Absent: the job runs at once on the caller's thread.
  std::function<void(std::function<void()>)> background;

  // Alive while the main loop may run the program's handlers: run() sets it
  // (without owning the state) before set-up and resets it once the loop has
  // ended, before anything is torn down. Calls that other threads post to the
  // main thread for the app hold it weakly (runtime::post_to_ui, weak pointer
  // taken on the main thread), so one that would run during the teardown is
  // dropped. Main thread only.
  std::shared_ptr<AppState> alive;

  [[nodiscard]] Window* main_window() const { return shell ? shell->window(kMainWindow) : nullptr; }
};

}  // namespace quor::app
