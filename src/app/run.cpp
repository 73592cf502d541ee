#include "app/run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/command_wiring.h"
#include "app/dictation_wiring.h"
#include "app/handlers.h"
#include "app/settings_store.h"
#include "app/setup.h"
#include "app/shell_commands.h"
#include "app/startup_failure.h"
#include "commands/dispatch.h"
#include "core/log.h"
#include "core/panic.h"
#include "core/paths.h"
#include "platform/linux/gtk/assets.h"
#include "platform/linux/gtk/gtk_shell.h"
#include "platform/linux/gtk/gtk_ui_thread.h"
#include "platform/linux/gtk/main_loop.h"
#include "platform/linux/gtk/message_window.h"
#include "platform/linux/secret/secret_credential_store.h"
#include "platform/linux/xdg/autostart.h"
#include "platform/linux/xdg/opener.h"
#include "platform/linux/xdg/single_instance.h"
#include "runtime/task_pool.h"
#include "runtime/ui_thread.h"
#include "shared_config/resources.h"
#include "storage/database.h"

namespace quor {

namespace {
namespace fs = std::filesystem;
constexpr std::string_view kTarget = "quor_varnu::app";

// The page may reach only the program itself; the speech and chat services'
// hosts and the code-hosting site are listed for the page's links and
// future use, as the product asks.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self' https://api.groq.com https://api.openai.com https://github.com";

// The data folder and the folders in it that hold the user's words (logs,
// failed recordings, the page's storage) are private: made 0700 when they
// exist with another mode, refused when another user owns them. Folders
// created later are private through the process's umask.
Status make_data_dir_private(const fs::path& dir) {
  if (auto made = create_private_dir(dir); !made) return made;
  for (const char* sub : {"logs", "recordings", "webview"}) {
    std::error_code ec;
    if (!fs::exists(dir / sub, ec)) continue;
    if (auto made = create_private_dir(dir / sub); !made) return made;
  }
  return {};
}

void init_logging() {
  log::Options options;
  if (const char* env = std::getenv("SPDLOG_LEVEL")) options.env_directives = log::parse_directives(env);
  // A data folder that cannot be made private gets no log file; set-up then
  // stops the program with the reason.
  if (auto dir = app_data_dir(); dir && make_data_dir_private(*dir)) options.log_dir = (*dir / "logs").string();
  log::init(options);
}

// The exit code of a start that failed, as of any fatal error.
constexpr int kStartupFailedCode = 101;

// The interface language for a window shown before the settings are in:
// the settings file's, or the default one.
std::string failure_language(const app::AppState& app) {
  std::string language = ZodConfig::default_config().ui_language;
  if (!app.settings_store) return language;
  auto value = app.settings_store->get(kZodConfigKey);
  if (!value || !*value) return language;
  if (auto config = ZodConfig::from_value(**value)) language = config->ui_language;
  return language;
}

fs::path cache_dir() {
  if (const char* c = std::getenv("XDG_CACHE_HOME"); c && c[0] == '/') return fs::path(c) / kIdentifier;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return fs::path(h) / ".cache" / kIdentifier;
  return {};
}

// Opens one of the stores on the database file into `into`; a failure is
// noted, with the file and SQLite's reason, for the window that tells the user.
template <class Store>
Status open_store(std::unique_ptr<Store>& into, const fs::path& db,
                  std::optional<app::DatabaseFailure>& database_failure) {
  auto opened = Store::open(db);
  if (!opened) {
    database_failure = app::DatabaseFailure{db, opened.error().what()};
    return fail(opened.error());
  }
  into = std::move(*opened);
  return {};
}

app::SetupSteps storage_steps(runtime::TaskPool& pool, std::optional<app::DatabaseFailure>& database_failure) {
  app::SetupSteps steps;
  steps.resolve_data_dir = [] { return app_data_dir(); };
  steps.create_data_dir = [](const fs::path& dir) { return make_data_dir_private(dir); };
  steps.create_config_manager = [](app::AppState& app, const fs::path& dir) -> Status {
    app.settings_store = std::make_unique<SettingsFile>(dir, &zod_config_problem);
    app.settings_file = std::make_shared<app::SettingsFileStore>(*app.settings_store);
    app.service_keys = std::make_unique<ServiceKeys>(*app.credentials);
    app.default_models = std::make_unique<DefaultModelsOnce>(ResourceLocator::for_this_program());
    app.config = std::make_unique<ConfigManager>(*app.settings_store, *app.service_keys, *app.default_models);
    return {};
  };
  steps.check_database = [&database_failure](const fs::path& db) -> std::optional<app::StoreFault> {
    auto fault = db::check_tables(db);
    if (!fault) return std::nullopt;
    database_failure = app::DatabaseFailure{db, fault->error.what()};
    return app::StoreFault{fault->table, std::move(fault->error)};
  };
  steps.open_history_store = [&database_failure](app::AppState& app, const fs::path& db) {
    return open_store(app.history, db, database_failure);
  };
  steps.open_dictionary_store = [&database_failure](app::AppState& app, const fs::path& db) {
    return open_store(app.dictionary, db, database_failure);
  };
  steps.open_snippet_store = [&database_failure](app::AppState& app, const fs::path& db) {
    return open_store(app.snippets, db, database_failure);
  };
  // The first load talks to the credential store, which must not run on the
  // GTK thread; set-up waits for it all the same (no window is shown yet).
  steps.load_config = [&pool](app::AppState& app) -> Result<ZodConfig> {
    auto loaded = pool.spawn_blocking([&app] { return app.config->load(); }).join();
    if (!loaded) return fail(loaded.error());
    return std::move(*loaded);
  };
  return steps;
}
}  // namespace

int run(int argc, char** argv) {
  // Every file the program creates (database, logs, settings, recordings,
  // the page's storage) is for this user alone.
  const mode_t user_umask = ::umask(077);
  // While no other thread runs: it changes the environment. Programs the
  // program starts get the user's environment back.
  const std::vector<std::string> own_environment = platform::gtk::set_webkit_environment();

  // Declared first, so it outlives every thread that posts to it.
  platform::gtk::GtkUiThread ui;
  // The instance lock is released last, after the database is closed.
  std::unique_ptr<platform::xdg::SingleInstance> instance_guard;
  app::AppState app;
  app.ui = &ui;
  app.alive = std::shared_ptr<app::AppState>(&app, [](app::AppState*) {});
  const std::weak_ptr<app::AppState> weak_app = app.alive;

  // A logout's SIGTERM and a terminal's Ctrl+C quit as the tray's "quit"
  // does, from the start on. The call comes from the main loop, so one that
  // arrives during start-up takes effect when the loop starts.
  std::optional<platform::gtk::QuitSignals> quit_signals;
  quit_signals.emplace([&app] { app::on_tray_menu_event(app, "quit"); });

  init_logging();
  install_panic_handler();

  // A second launch only makes the running copy show `main`.
  if (auto dir = platform::xdg::SingleInstance::default_dir(); !dir) {
    log::warn(kTarget, "single-instance guard unavailable: {}", dir.error().what());
  } else if (auto outcome = platform::xdg::SingleInstance::acquire(
                 *dir, [&ui, weak_app] { runtime::post_to_ui(ui, weak_app, &app::on_second_instance); });
             !outcome) {
    log::warn(kTarget, "single-instance guard unavailable: {}", outcome.error().chain());
  } else if (outcome->other_running && outcome->not_answering) {
    // A second full copy would share the database and find the hotkey taken.
    log::error(kTarget, "Quor Dive is already running but does not answer: {}", outcome->not_answering->chain());
    return 1;
  } else if (outcome->other_running) {
    log::info(kTarget, "Quor Dive is already running; asked it to show its window");
    return 0;
  } else {
    instance_guard = std::move(outcome->guard);
  }

  if (auto toolkit = platform::gtk::init_toolkit(argc, argv); !toolkit) panic(toolkit.error().what());

  // The page's commands run on this pool. It is stopped explicitly after
  // the main loop, before anything its tasks use goes away.
  std::optional<runtime::TaskPool> pool(std::in_place, 2);
  commands::Dispatcher dispatcher([&pool](std::function<void()> task) {
    if (!pool) return false;
    (void)pool->spawn_blocking(std::move(task));
    return true;
  });

  // Programs started to open a link or folder get the user's own mask and
  // environment.
  platform::xdg::XdgOpener opener({.umask = user_umask, .unset = own_environment});
  auto autostart_dir = platform::xdg::XdgAutoStart::default_dir();
  auto exe = platform::xdg::XdgAutoStart::current_executable();
  platform::xdg::XdgAutoStart autostart(autostart_dir.value_or(fs::path()), exe.value_or(std::string()));
  platform::SecretCredentialStore credentials;
  app.opener = &opener;
  app.auto_start = autostart_dir ? &autostart : nullptr;
  app.credentials = &credentials;

  platform::gtk::ShellConfig config;
  config.content_security_policy = kContentSecurityPolicy;
  config.assets = platform::gtk::embedded_assets();
  config.icon_png = platform::gtk::embedded_icon_png();
  if (auto data = app_data_dir()) config.website_data_dir = *data / "webview";
  if (auto cache = cache_dir(); !cache.empty()) config.website_cache_dir = cache / "webview";
  if (auto dir = platform::xdg::SingleInstance::default_dir()) config.icon_dir = *dir / "icons";
  config.opener = &opener;
  config.on_invoke = [&app, &dispatcher](commands::Invocation inv) {
    app::route_invocation(app, dispatcher, std::move(inv));
  };
  auto shell = platform::gtk::GtkShell::create(std::move(config), ui);
  if (!shell) panic(shell.error().chain());
  app.shell = shell->get();
  app.events = shell->get();

  const platform::gtk::WindowSpec windows[] = {
      {.label = "main",
       .title = "Quor Dive",
       .fragment = "",
       .width = 900,
       .height = 700,
       .min_width = 720,
       .min_height = 480,
       .centered = true},
      {.label = "capsule",
       .title = "Quor Dive Capsule",
       .fragment = "#capsule",
       .width = 80,
       .height = 80,
       .resizable = false,
       .decorated = false,
       .transparent = true,
       .always_on_top = true,
       .skip_taskbar = true,
       .focusable = false,
       .page_overlays = true,
       // After the main window's page: the two share one web process, and
       // the main window's first screen comes first.
       .load_after = "main"},
  };
  for (const auto& spec : windows) {
    if (auto added = (*shell)->add_window(spec); !added) panic(added.error().chain());
  }

  // The writes of "settings.json" that the handlers start (the geometry on
  // close), in order, off the main thread. Its destructor runs the writes
  // still queued, so a close followed by a quit keeps the geometry.
  runtime::SerialQueue settings_writer;
  app.background = [&settings_writer](std::function<void()> job) {
    if (!settings_writer.post(job)) job();
  };

  // Declared after `app`, so it goes first at exit: hotkeys, then the
  // pipeline and its threads, before the stores they use.
  std::optional<app::DictationWiring> dictation(std::in_place);
  // After the dictation, so it goes first: the page's commands end before
  // the pipeline they use.
  // Held so that the orderly stop below ends it before the command pool.
  std::optional<app::CommandWiring> command_wiring(std::in_place, *dictation);
  std::optional<app::DatabaseFailure> database_failure;
  app::SetupSteps steps = storage_steps(*pool, database_failure);
  dictation->install(app, steps);
  command_wiring->install(app, steps);
  if (auto setup = app::setup_zod(app, steps); !setup) {
    // A program started from a menu has no terminal: the reason is shown in
    // a window of its own, and the program ends when the user closes it.
    log_panic(setup.error().what());
    std::fprintf(stderr, "quor-dive: fatal error: %s\n", setup.error().what().c_str());
    const auto text = app::startup_failure_text(failure_language(app), setup.error().what(), database_failure);
    // Whatever set-up had started stops first, in the order of the orderly
    // stop below (hotkeys and the pipeline use the shell), then the pages
    // go, so that nothing else shows or runs meanwhile.
    app.alive.reset();
    credentials.cancel_pending();
    command_wiring.reset();
    dictation.reset();
    app.shell = nullptr;
    app.events = nullptr;
    shell->reset();
    platform::gtk::MessageWindow window({text.title, text.headline, text.details, text.close});
    quit_signals.emplace([&window] { window.close(); });
    window.run();
    log::flush();
    std::_Exit(kStartupFailedCode);
  }
  command_wiring->add_commands(app, dispatcher);

  int code = (*shell)->run();
  // From here a second signal ends the process the default way, should the
  // orderly stop below hang.
  quit_signals.reset();
  log::info(kTarget, "Quor Dive exits with code {}", code);
  log::flush();

  // The orderly stop. Nothing posted to the main thread for the app runs any
  // more; no caller waits for a keyring that does not answer; the commands'
  // network requests are cancelled, no command body runs any more and the
  // pool's threads are joined, all before the objects the bodies use (the
  // shell, the credential store, the pipeline, the stores) go. The rest is
  // torn down in reverse order of declaration: the dictation wiring (hotkeys,
  // then the pipeline with its threads, the start-up's warm-up threads), the
  // settings writer, the tray and the windows before the shell's web context,
  // and last the stores and the settings in `app`, then the instance lock.
  app.alive.reset();
  credentials.cancel_pending();
  command_wiring.reset();
  dispatcher.shutdown();
  pool.reset();
  app.tray.reset();
  return code;
}

}  // namespace quor
