#pragma once
// The page's shell operations (names beginning "plugin:"), answered by the
// program itself rather than by the command table: the calling window's show,
// hide, size, position, drag and monitor; showing and focusing a window by
// label; events to a window by label; the version; opening a link; the
// settings file limited to the page's own key (and, to read, whether the
// settings record is there at all); and exit with a code.
//
// Also the router that sends every invocation of the page either here or to
// the command table.
//
// Thread safety: main thread only (they touch windows).

#include "app/app_state.h"
#include "commands/dispatch.h"

namespace quor::app {

// The one key of "settings.json" that the page may read and write.
inline constexpr std::string_view kOnboardingKey = "onboarding_completed";
// The settings record's key, which the page may read but not write: the
// first-run wizard tells a first start (no record) from an existing user.
inline constexpr std::string_view kSettingsRecordKey = "zod_config";

// Answers a "plugin:" invocation; false when the name is not a shell
// operation.
bool handle_shell_command(AppState& app, const commands::Invocation& inv);

// Routes one invocation of the page: shell operations here, everything else
// to the command table; a name neither knows is rejected as not found.
void route_invocation(AppState& app, commands::Dispatcher& dispatcher, commands::Invocation inv);

}  // namespace quor::app
