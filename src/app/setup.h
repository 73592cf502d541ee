#pragma once
// setup_zod: the set-up step between the creation of the (hidden) windows and
// the main loop. It creates every managed object, reconciles start at login,
// registers the hotkey, builds the tray, hooks the close request of `main`,
// restores its geometry and shows it unless the settings say otherwise.
//
// Each step that touches storage or another module comes through SetupSteps,
// so the order and the failure texts are testable with fakes. The pipeline's
// steps are optional: an absent hook is a skipped step.
//
// Thread safety: main thread, once.

#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "core/error.h"
#include "storage/zod_config.h"

namespace quor::app {

// A store whose table the database file cannot take: its place in the order
// the stores open (0 history, 1 dictionary, 2 snippets) and the reason.
struct StoreFault {
  std::size_t store = 0;
  Error error;
};

struct SetupSteps {
  // Step 1: the audio warm-up, started on a thread of its own (pipeline).
  std::function<void()> start_audio_warmup;
  // Steps 2 and 3: the application data folder.
  std::function<Result<std::filesystem::path>()> resolve_data_dir;
  std::function<Status(const std::filesystem::path&)> create_data_dir;
  // Step 4: the settings manager, on the data folder.
  std::function<Status(AppState&, const std::filesystem::path& data_dir)> create_config_manager;
  // Step 5: the three stores on the database file, each its own error text.
  // The file is checked first, so that none of them writes to a file one of
  // them would then refuse: a fault is reported as its store's open failure.
  std::function<std::optional<StoreFault>(const std::filesystem::path& db)> check_database;
  std::function<Status(AppState&, const std::filesystem::path& db)> open_history_store;
  std::function<Status(AppState&, const std::filesystem::path& db)> open_dictionary_store;
  std::function<Status(AppState&, const std::filesystem::path& db)> open_snippet_store;
  // Step 6: the pipeline handle (pipeline).
  std::function<void(AppState&)> create_pipeline;
  // Step 7: the settings, as the settings manager loads them.
  std::function<Result<ZodConfig>(AppState&)> load_config;
  // Step 10: the global-shortcut facility (pipeline).
  std::function<Status(AppState&)> add_global_shortcut;
  // Step 12: registers a hotkey text (pipeline).
  std::function<Status(AppState&, const std::string& hotkey)> register_hotkey;
  // Step 20: warms up the service connections without waiting (pipeline).
  std::function<void(AppState&)> prewarm_connections;
};

// The background (0xRRGGBB) the main window's page draws in the settings'
// `theme` ("dark", "light", anything else follows the desktop).
[[nodiscard]] std::uint32_t page_background(std::string_view theme, bool desktop_prefers_dark);

// The settings as loaded, or the in-code defaults when loading failed (the
// error is dropped without a log line).
ZodConfig load_config_or_default(Result<ZodConfig> loaded);

// Runs the set-up steps in order; the first failing step ends set-up with its
// text, leaving what was created in place.
[[nodiscard]] Status setup_zod(AppState& app, const SetupSteps& steps);

}  // namespace quor::app
