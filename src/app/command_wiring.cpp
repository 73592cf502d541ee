#include "app/command_wiring.h"

#include <optional>

#include "app/handlers.h"
#include "app/service_endpoints.h"
#include "commands/command_table.h"
#include "commands/hotkey_switch.h"
#include "core/log.h"
#include "core/paths.h"
#include "pipeline/hotkey.h"
#include "pipeline/pipeline_handle.h"
#include "runtime/task_pool.h"

namespace quor::app {

namespace {

// The recording commands on the PipelineHandle, whose start and stop block
// their caller until served (stop: until the dictation has been processed).
// The waiting happens on threads of this object's own, kept between calls,
// so a long dictation never holds a thread of the command pool.
class PipelineRecording final : public commands::RecordingControl {
 public:
  explicit PipelineRecording(DictationWiring& dictation) : dictation_(dictation) {}
  ~PipelineRecording() override { close(); }

  void start(std::function<void()> done) override {
    wait_for([](PipelineHandle& p) { p.start(); }, std::move(done));
  }
  void stop_and_process(std::function<void()> done) override {
    wait_for([](PipelineHandle& p) { p.stop_and_process(); }, std::move(done));
  }
  void abort() override {
    if (PipelineHandle* p = dictation_.pipeline()) p->abort();
  }

  // Ends the waits still running (by aborting the dictation they wait for)
  // and joins them; later calls answer at once. Every `done` has run when
  // this returns.
  void close() {
    std::unique_ptr<runtime::TaskPool> waiters;
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      closed_ = true;
      waiters.swap(waiters_);
    }
    if (!waiters) return;
    abort();
    waiters.reset();
  }

 private:
  template <class Op>
  void wait_for(Op op, std::function<void()> done) {
    PipelineHandle* pipeline = dictation_.pipeline();
    {
      std::lock_guard lock(mu_);
      if (pipeline && !closed_) {
        if (!waiters_) waiters_ = std::make_unique<runtime::TaskPool>(1, kMaxWaiters);
        // A wait the pool drops unrun destroys `done`, which rejects the
        // page's call; a wait that runs always answers.
        (void)waiters_->spawn_blocking([pipeline, op, done] {
          op(*pipeline);
          done();
        });
        return;
      }
    }
    done();  // no pipeline, or shutting down: nothing to wait for
  }

  static constexpr std::size_t kMaxWaiters = 8;
  DictationWiring& dictation_;
  std::mutex mu_;
  bool closed_ = false;
  std::unique_ptr<runtime::TaskPool> waiters_;
};

}  // namespace

struct CommandWiring::Parts {
  explicit Parts(DictationWiring& d)
      : dictation(d),
        recording(d),
        hotkeys(commands::HotkeySwitch::Ops{
            .register_hotkey = [&d](std::string_view text) -> Status {
              pipeline::HotkeyRegistrar* registrar = d.hotkeys();
              if (!registrar) return fail("the global hotkey is not available");
              return registrar->register_hotkey(text);
            },
            .is_valid = [](std::string_view text) { return pipeline::parse_hotkey(text).has_value(); },
            .pause =
                [&d] {
                  if (pipeline::HotkeyRegistrar* registrar = d.hotkeys()) registrar->pause_hotkey();
                },
        }) {}

  DictationWiring& dictation;
  PipelineRecording recording;
  commands::HotkeySwitch hotkeys;
  std::unique_ptr<TrayRefresher> tray;
  std::optional<commands::CommandContext> context;
  std::optional<commands::NetworkCommandDeps> network;
  commands::Dispatcher* dispatcher = nullptr;
};

CommandWiring::CommandWiring(DictationWiring& dictation) : parts_(std::make_unique<Parts>(dictation)) {}

CommandWiring::~CommandWiring() {
  Parts& p = *parts_;
  if (p.network) p.network->shutdown.cancel();
  if (p.dispatcher) p.dispatcher->shutdown();
  p.recording.close();
}

void CommandWiring::install(AppState&, SetupSteps& steps) {
  if (!steps.register_hotkey) return;  // no pipeline: no hotkey to track
  // Set-up's registrations (the configured hotkey, then the fallback) go
  // through the switch, so it knows which one is in effect.
  steps.register_hotkey = [&p = *parts_](AppState&, const std::string& hotkey) {
    return p.hotkeys.register_hotkey(hotkey);
  };
}

void CommandWiring::add_commands(AppState& app, commands::Dispatcher& dispatcher) {
  Parts& p = *parts_;
  p.tray = std::make_unique<TrayRefresher>(app);
  p.context.emplace(commands::CommandContext{
      .config = *app.config,
      .history = *app.history,
      .dictionary = *app.dictionary,
      .snippets = *app.snippets,
      .hotkey_mode = app.hotkey_mode,
      .close_to_tray = app.close_to_tray,
      .ui_language = app.ui_language,
      .hotkey_conflict = app.hotkey_conflict,
      .events = *app.events,
      .recording = p.recording,
      .hotkeys = p.hotkeys,
      .opener = *app.opener,
      .auto_start = app.auto_start,
      .tray = p.tray.get(),
      .settings_file = app.settings_store.get(),
      .app_data_dir = [] { return app_data_dir(); },
  });
  p.network.emplace(commands::NetworkCommandDeps{
      .config = *app.config,
      .app_data_dir = [] { return app_data_dir(); },
      .stt_endpoints = stt_endpoints_from_environment(),
      .http = {},
      .shutdown = {},
  });
  commands::add_page_commands(dispatcher, *p.context, *p.network);
  p.dispatcher = &dispatcher;
}

}  // namespace quor::app
