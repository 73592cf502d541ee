#include "app/dictation_wiring.h"

#include <thread>

#include "app/handlers.h"
#include "app/service_endpoints.h"
#include "audio/capture.h"
#include "core/log.h"
#include "core/paths.h"
#include "glossary/glossary.h"
#include "llm/scene.h"
#include "net/http_client.h"
#include "pipeline/default_services.h"
#include "pipeline/hotkey.h"
#include "pipeline/modifier_watcher.h"
#include "pipeline/pipeline_handle.h"
#include "pipeline/prewarm.h"
#include "platform/linux/clipboard/x11_clipboard.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "platform/linux/x11_input/x11_hotkeys.h"
#include "platform/linux/x11_input/x11_keyboard.h"
#include "platform/linux/x11_window/x11_window_system.h"
#include "runtime/clock.h"

namespace quor::app {
namespace {

constexpr std::string_view kTarget = "quor_varnu::app";

// Stands in when the X clipboard cannot be opened: pasting and selection
// capture then fail with that reason instead of crashing.
class UnavailableClipboard final : public output::Clipboard {
 public:
  explicit UnavailableClipboard(Error why) : why_(std::move(why)) {}
  [[nodiscard]] Result<std::string> get_text() override { return fail(why_); }
  [[nodiscard]] Status set_text(std::string_view) override { return fail(why_); }

 private:
  Error why_;
};

// Stands in when no global-shortcut connection could be opened: every
// registration fails with that reason, which set-up reports as a conflict.
class UnavailableShortcuts final : public pipeline::GlobalShortcuts {
 public:
  explicit UnavailableShortcuts(Error why) : why_(std::move(why)) {}
  [[nodiscard]] Status register_shortcut(const pipeline::Shortcut&) override { return fail(why_); }
  void unregister_all() override {}

 private:
  Error why_;
};

}  // namespace

struct DictationWiring::Parts {
  std::shared_ptr<platform::pulse::PulseAudioHost> audio_host = std::make_shared<platform::pulse::PulseAudioHost>();
  platform::X11WindowSystem windows;
  platform::x11::X11KeyboardFactory keyboard;
  std::unique_ptr<output::Clipboard> clipboard;
  std::unique_ptr<GlossaryCache> glossary_cache = std::make_unique<GlossaryCache>();
  std::unique_ptr<BuiltinScenePresets> presets;
  std::shared_ptr<net::HttpClient> http = std::make_shared<net::HttpClient>();
  stt::SttEndpoints endpoints = stt_endpoints_from_environment();

  std::unique_ptr<TrayRefresher> tray;
  std::unique_ptr<DefaultPipelineServices> services;
  std::unique_ptr<PipelineHandle> pipeline;

  std::unique_ptr<pipeline::GlobalShortcuts> shortcuts;
  std::unique_ptr<pipeline::ModifierWatcher> watcher;
  std::unique_ptr<pipeline::HotkeyRegistrar> registrar;

  // The start-up's own threads: the microphone warm-up and the connection
  // pre-warm. Both are joined here, the pre-warm's requests cancelled first.
  CancelToken stopping;
  std::thread warmup_thread;
  std::thread prewarm_thread;

  ~Parts() {
    stopping.cancel();
    if (prewarm_thread.joinable()) prewarm_thread.join();
    // Hotkeys first, so no press reaches a pipeline being torn down; the
    // pipeline then aborts and joins its own threads.
    registrar.reset();
    watcher.reset();
    shortcuts.reset();
    pipeline.reset();
    if (warmup_thread.joinable()) warmup_thread.join();
  }
};

DictationWiring::DictationWiring() : parts_(std::make_unique<Parts>()) {}
DictationWiring::~DictationWiring() = default;

PipelineHandle* DictationWiring::pipeline() const {
  return parts_->pipeline.get();
}
pipeline::HotkeyRegistrar* DictationWiring::hotkeys() const {
  return parts_->registrar.get();
}

void DictationWiring::install(AppState& app, SetupSteps& steps) {
  Parts& p = *parts_;

  steps.start_audio_warmup = [&p] {
    p.warmup_thread = std::thread([host = p.audio_host] { audio::audio_warmup(*host); });
  };

  steps.create_pipeline = [&p](AppState& app) {
    if (auto clipboard = platform::clipboard::X11Clipboard::create()) {
      p.clipboard = std::move(*clipboard);
    } else {
      log::warn(kTarget, "clipboard unavailable: {}", clipboard.error().chain());
      p.clipboard = std::make_unique<UnavailableClipboard>(clipboard.error());
    }
    auto locator = ResourceLocator::for_this_program();
    p.presets = std::make_unique<BuiltinScenePresets>(locator);
    p.tray = std::make_unique<TrayRefresher>(app);
    p.services = std::make_unique<DefaultPipelineServices>(PipelineEnvironment{
        .config = *app.config,
        .dictionary = *app.dictionary,
        .history = *app.history,
        .snippets = *app.snippets,
        .windows = p.windows,
        .audio_host = p.audio_host,
        .keyboard = p.keyboard,
        .clipboard = *p.clipboard,
        .sleeper = runtime::thread_sleeper(),
        .glossary_cache = *p.glossary_cache,
        .locator = locator,
        .default_models = *app.default_models,
        .presets = *p.presets,
        .events = *app.events,
        .app_data_dir = [] { return app_data_dir(); },
        .http_client = p.http,
        .stt_endpoints = p.endpoints,
    });
    p.pipeline = std::make_unique<PipelineHandle>(*p.services, *app.events, p.tray.get());
    app.is_recording = [&p] { return p.pipeline->state() == PipelineState::Recording; };
    app.toggle_recording = [&p] { p.pipeline->submit_toggle_recording(); };
  };

  steps.add_global_shortcut = [&p](AppState& app) -> Status {
    // Presses and releases are handed to the pipeline's request queue at
    // once; the mode is read when the key event arrives.
    pipeline::HotkeyCallbacks callbacks{
        .on_pressed = [&p, &app] { p.pipeline->submit_hotkey_pressed(app.hotkey_mode.get()); },
        .on_released = [&p, &app] { p.pipeline->submit_hotkey_released(app.hotkey_mode.get()); },
    };
    if (auto shortcuts = platform::x11::X11GlobalShortcuts::create(callbacks)) {
      p.shortcuts = std::move(*shortcuts);
    } else {
      log::warn(kTarget, "global shortcuts unavailable: {}", shortcuts.error().chain());
      p.shortcuts = std::make_unique<UnavailableShortcuts>(shortcuts.error());
    }
    p.watcher = std::make_unique<pipeline::ModifierWatcher>(&platform::x11::open_x11_key_state,
                                                            runtime::thread_sleeper(), callbacks);
    p.registrar = std::make_unique<pipeline::HotkeyRegistrar>(*p.shortcuts, *p.watcher);
    return {};
  };

  steps.register_hotkey = [&p](AppState&, const std::string& hotkey) -> Status {
    return p.registrar->register_hotkey(hotkey);
  };

  steps.prewarm_connections = [&p](AppState& app) {
    // Only the pipeline's own client keeps the warmed connections. The
    // settings manager lives in `app`, which outlives this object.
    p.prewarm_thread =
        std::thread([http = p.http, endpoints = p.endpoints, config = app.config.get(), stopping = p.stopping] {
          auto settings = config->load();
          if (settings) pipeline::prewarm_connections(*http, *settings, endpoints, std::chrono::seconds(5), stopping);
        });
  };
  (void)app;
}

}  // namespace quor::app
