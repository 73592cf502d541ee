#pragma once
// The page's commands as the program runs them, for tests: the real command
// table on a real dispatcher and task pool, the real stores on a temporary
// database, a real ConfigManager over a temporary settings file with the
// in-memory credential store, and fakes of the pipeline, the hotkey
// registrar and the desktop services that log their calls in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/hotkey_switch.h"
#include "pipeline/hotkey.h"
#include "runtime/task_pool.h"
#include "storage/config_manager.h"
#include "support/fake_credential_store.h"
#include "support/fake_desktop_services.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"

namespace quor::test {

using commands::Json;

// The pipeline's side of the recording commands. With hold() on, start and
// stop stay pending until release() (as a dictation being processed does).
class FakeRecording final : public commands::RecordingControl {
 public:
  explicit FakeRecording(CallLog& log) : log_(log) {}
  ~FakeRecording() override { release(); }

  void start(std::function<void()> done) override { enter("recording.start", std::move(done)); }
  void stop_and_process(std::function<void()> done) override { enter("recording.stop", std::move(done)); }
  void abort() override { log_.add("recording.abort"); }

  void hold(bool on) {
    std::lock_guard lock(mu_);
    hold_ = on;
  }
  std::size_t pending() const {
    std::lock_guard lock(mu_);
    return pending_.size();
  }
  // Completes every pending call.
  void release() {
    std::vector<std::function<void()>> done;
    {
      std::lock_guard lock(mu_);
      done.swap(pending_);
    }
    for (auto& d : done) d();
  }

 private:
  void enter(const char* call, std::function<void()> done) {
    log_.add(call);
    {
      std::lock_guard lock(mu_);
      if (hold_) {
        pending_.push_back(std::move(done));
        return;
      }
    }
    done();
  }
  CallLog& log_;
  mutable std::mutex mu_;
  bool hold_ = false;
  std::vector<std::function<void()>> pending_;
};

// The hotkey registrar's contract: a text that does not parse fails with
// "Invalid hotkey: {}" and leaves the current hotkey; otherwise the current
// one goes and the new one is registered, or refused (then none is active).
class FakeHotkeyRegistrar {
 public:
  explicit FakeHotkeyRegistrar(CallLog& log) : log_(log) {}

  commands::HotkeySwitch::Ops ops() {
    return {
        .register_hotkey = [this](std::string_view text) { return register_hotkey(text); },
        .is_valid = [](std::string_view text) { return pipeline::parse_hotkey(text).has_value(); },
        .pause = [this] { pause(); },
    };
  }
  Status register_hotkey(std::string_view text) {
    log_.add("hotkey.register " + std::string(text));
    std::lock_guard lock(mu_);
    if (!pipeline::parse_hotkey(text)) return fail("Invalid hotkey: " + std::string(text));
    active_.reset();
    if (refused_.contains(std::string(text))) return fail("the shortcut is held by another program");
    active_ = std::string(text);
    return {};
  }
  void pause() {
    log_.add("hotkey.pause");
    std::lock_guard lock(mu_);
    active_.reset();
  }
  void refuse(const std::string& text) {
    std::lock_guard lock(mu_);
    refused_.insert(text);
  }
  void accept(const std::string& text) {
    std::lock_guard lock(mu_);
    refused_.erase(text);
  }
  std::optional<std::string> active() const {
    std::lock_guard lock(mu_);
    return active_;
  }

 private:
  CallLog& log_;
  mutable std::mutex mu_;
  std::set<std::string> refused_;
  std::optional<std::string> active_;
};

// One call of the page: its answers as they arrive. Owned by a shared_ptr
// (make_shared): the responder keeps it alive until the answer has been
// delivered, so the waiter may drop it as soon as it has woken.
class PageCall : public std::enable_shared_from_this<PageCall> {
 public:
  commands::Invocation make(std::string name, Json args) {
    auto responder = std::make_shared<commands::Responder>([self = shared_from_this()](bool ok, Json v) {
      {
        std::lock_guard lock(self->mu_);
        ++self->answers_;
        self->ok_ = ok;
        self->value_ = std::move(v);
      }
      // Outside the lock: the woken waiter does not block on it again.
      self->cv_.notify_all();
    });
    return commands::Invocation{std::move(name), std::move(args), "main", std::move(responder)};
  }
  // Waits for the first answer; false when none came within `limit` (a
  // generous deadline, so a missing answer fails the test instead of
  // hanging it).
  bool wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return answers_ > 0; });
  }
  int answers() const {
    std::lock_guard lock(mu_);
    return answers_;
  }
  bool ok() const {
    std::lock_guard lock(mu_);
    return ok_;
  }
  Json value() const {
    std::lock_guard lock(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int answers_ = 0;
  bool ok_ = false;
  Json value_;
};

struct Answer {
  bool ok = false;
  Json value;
};

inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.ok ? "ok " : "error ") << a.value.dump();
}

class CommandFixture {
 public:
  explicit CommandFixture(std::size_t pool_threads = 4) : pool(1, pool_threads) {
    commands::add_page_commands(dispatcher, context, network);
  }
  ~CommandFixture() {
    recording.release();
    dispatcher.shutdown();
  }

  // Dispatches the command and waits for its answer.
  Answer call(const std::string& name, Json args = Json::object()) {
    auto pending = send(name, std::move(args));
    if (!pending->wait()) {
      ADD_FAILURE() << name << " was not answered";
      return {false, "no answer"};
    }
    return {pending->ok(), pending->value()};
  }
  // Dispatches the command without waiting.
  std::shared_ptr<PageCall> send(const std::string& name, Json args = Json::object()) {
    auto pending = std::make_shared<PageCall>();
    const bool handled = dispatcher.dispatch(pending->make(name, std::move(args)));
    EXPECT_TRUE(handled) << name;
    return pending;
  }

  // The settings as stored in the file ("zod_config"), without the cache.
  ZodConfig stored_config() {
    SettingsFile file(dir.path());
    auto value = file.get(kZodConfigKey);
    if (!value || !*value) return ZodConfig::default_config();
    return ZodConfig::from_value(**value).value_or(ZodConfig::default_config());
  }

  TempDir dir;
  CallLog log;
  runtime::TaskPool pool;

  FakeCredentialStore credentials;
  ServiceKeys keys{credentials, [](const std::string&) -> std::optional<std::string> { return std::nullopt; }};
  SettingsFile settings{dir.path(), &zod_config_problem};
  DefaultModelsOnce models{std::optional<DefaultModels>()};
  ConfigManager config{settings, keys, models};
  std::unique_ptr<HistoryStore> history = HistoryStore::open(dir / "quor_varnu.db").value();
  std::unique_ptr<DictionaryStore> dictionary = DictionaryStore::open(dir / "quor_varnu.db").value();
  std::unique_ptr<SnippetStore> snippets = SnippetStore::open(dir / "quor_varnu.db").value();

  HotkeyModeCache hotkey_mode{"hold"};
  CloseToTrayCache close_to_tray{true};
  UiLanguageCache ui_language{"ru"};
  HotkeyConflict hotkey_conflict;

  RecordingEventSink events;
  FakeRecording recording{log};
  FakeHotkeyRegistrar registrar{log};
  commands::HotkeySwitch hotkeys{registrar.ops()};
  FakeOpener opener{log};
  FakeAutoStart auto_start{log};
  FakeTray tray{log};
  std::filesystem::path data_dir = dir.path();
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

  commands::CommandContext context{
      .config = config,
      .history = *history,
      .dictionary = *dictionary,
      .snippets = *snippets,
      .hotkey_mode = hotkey_mode,
      .close_to_tray = close_to_tray,
      .ui_language = ui_language,
      .hotkey_conflict = hotkey_conflict,
      .events = events,
      .recording = recording,
      .hotkeys = hotkeys,
      .opener = opener,
      .auto_start = &auto_start,
      .tray = &tray,
      .settings_file = &settings,
      .app_data_dir = [this]() -> Result<std::filesystem::path> { return data_dir; },
      .now = [this] { return now; },
  };
  commands::NetworkCommandDeps network{
      .config = config,
      .app_data_dir = [this]() -> Result<std::filesystem::path> { return data_dir; },
      .stt_endpoints = {},
      .http = {},
      .shutdown = {},
  };
  commands::Dispatcher dispatcher{[this](std::function<void()> task) {
    (void)pool.spawn_blocking(std::move(task));
    return true;
  }};
};

}  // namespace quor::test
