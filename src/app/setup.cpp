#include "app/setup.h"

#include "app/handlers.h"
#include "app/tray_menu.h"
#include "core/log.h"
#include "core/panic.h"

namespace quor::app {

namespace {
constexpr std::string_view kTarget = "quor_varnu::app";
constexpr std::string_view kDatabaseFile = "quor_varnu.db";

// Start at login follows `auto_start`: enable or disable only on a mismatch;
// a failed query enables when asked to. Errors are dropped.
void reconcile_auto_start(AutoStart* auto_start, bool wanted) {
  if (!auto_start) return;
  auto enabled = auto_start->is_enabled();
  if (!enabled) {
    if (wanted) (void)auto_start->enable();
    return;
  }
  if (wanted && !*enabled) (void)auto_start->enable();
  if (!wanted && *enabled) (void)auto_start->disable();
}

void register_configured_hotkey(AppState& app, const SetupSteps& steps, const std::string& hotkey) {
  if (!steps.register_hotkey) return;
  auto registered = steps.register_hotkey(app, hotkey);
  if (registered) return;
  log::warn(kTarget, "Failed to enable hotkey '{}' (may be occupied): {}", hotkey, registered.error().what());
  app.hotkey_conflict.set(hotkey);
  const std::string fallback = ZodConfig::default_config().hotkey;
  if (fallback != hotkey) (void)steps.register_hotkey(app, fallback);
}
}  // namespace

std::uint32_t page_background(std::string_view theme, bool desktop_prefers_dark) {
  // The page's own background colours (--qd-bg in ui/src/styles.css).
  constexpr std::uint32_t kLight = 0xf5f5f5, kDark = 0x1a1a1a;
  if (theme == "dark") return kDark;
  if (theme == "light") return kLight;
  return desktop_prefers_dark ? kDark : kLight;
}

ZodConfig load_config_or_default(Result<ZodConfig> loaded) {
  if (loaded) return std::move(*loaded);
  return ZodConfig::default_config();
}

Status setup_zod(AppState& app, const SetupSteps& steps) {
  if (steps.start_audio_warmup) steps.start_audio_warmup();

  auto data_dir = steps.resolve_data_dir();
  if (!data_dir) return fail(data_dir.error());
  if (auto created = steps.create_data_dir(*data_dir); !created) return fail(created.error());

  const auto db_path = *data_dir / kDatabaseFile;
  if (steps.create_config_manager) {
    if (auto made = steps.create_config_manager(app, *data_dir); !made) return fail(made.error());
  }

  struct StoreStep {
    const std::function<Status(AppState&, const std::filesystem::path&)>& open;
    const char* context;
  };
  const StoreStep stores[] = {{steps.open_history_store, "Failed to init history store"},
                              {steps.open_dictionary_store, "Failed to init dictionary store"},
                              {steps.open_snippet_store, "Failed to init snippet store"}};
  // SQLite's texts ("unable to open database file", "file is not a database")
  // do not say which file.
  const auto store_failure = [&db_path](const StoreStep& s, const Error& error) {
    return fail(fmt::format("{}: {}: {}", s.context, db_path.string(), error.what()));
  };
  if (steps.check_database) {
    if (auto fault = steps.check_database(db_path)) {
      return store_failure(stores[fault->store < std::size(stores) ? fault->store : 0], fault->error);
    }
  }
  for (const StoreStep& s : stores) {
    if (!s.open) continue;
    if (auto opened = s.open(app, db_path); !opened) return store_failure(s, opened.error());
  }

  if (steps.create_pipeline) steps.create_pipeline(app);

  ZodConfig config = load_config_or_default(steps.load_config ? steps.load_config(app) : fail("no settings"));

  app.hotkey_mode.set(config.hotkey_mode);
  app.close_to_tray.set(config.close_to_tray);
  app.ui_language.set(config.ui_language);

  // While the user's settings cannot be read the defaults stand in for them
  // inside the program only: the login entry is left as the user had it.
  // Retry on the page reads the file again and brings the entry in line.
  const auto unreadable = app.settings_store ? app.settings_store->failure() : std::nullopt;
  if (unreadable) {
    log::warn(kTarget, "running on the default settings: {}", unreadable->error.what());
  } else {
    reconcile_auto_start(app.auto_start, config.auto_start);
  }

  if (steps.add_global_shortcut) {
    if (auto added = steps.add_global_shortcut(app); !added) return fail(added.error());
  }
  app.hotkey_conflict.clear();
  register_configured_hotkey(app, steps, config.hotkey);

  auto menu = build_tray_menu(app.ui_language.get(), /*recording=*/false, /*window_visible=*/true);

  if (!app.shell->has_default_icon()) panic("default window icon missing");
  auto tray = app.shell->create_tray(menu, std::string(kProductName),
                                     TrayHandlers{
                                         .on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); },
                                         .on_activate = [&app] { on_tray_activate(app); },
                                     });
  if (!tray) return fail(tray.error());
  app.tray = std::move(*tray);

  Window* main = app.main_window();
  if (main) main->set_close_handler([&app] { return on_main_close_requested(app); });

  restore_main_geometry(app);

  // Until its page draws, the window shows the page's background in the
  // theme it will draw in, not a white one in the dark theme.
  if (main) main->set_background(page_background(config.theme, app.shell->desktop_prefers_dark()));

  if (!config.start_minimized && main) {
    (void)main->show();
    (void)main->focus();
  }

  // The first menu assumed a shown window; with `start_minimized` it is
  // hidden, so let the label say "Show Window".
  refresh_tray_menu(app);

  log::info(kTarget, "Quor-Varnu started");

  if (steps.prewarm_connections) steps.prewarm_connections(app);
  return {};
}

}  // namespace quor::app
