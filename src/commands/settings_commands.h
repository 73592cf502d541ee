#pragma once
// The settings and control commands: recording (start, stop, abort), the
// settings record (get, update), the hotkey (update, pause, resume, the
// start-up conflict), start at login, the settings file that could not be
// read (reopen), and the data, recordings and log folders.
//
// The settings change as one step: a command that applies something outside
// the settings (a hotkey registration, the start-at-login entry) and then
// fails to save puts the old state back, and update_config touches the
// caches, the tray and the capsule only after the save succeeded.
//
// Thread safety: the bodies run on the dispatcher's threads (pool tasks, or
// the main thread for abort_recording, pause_hotkey, get_hotkey_conflict);
// none holds two locks at once.

#include "commands/command_context.h"
#include "commands/dispatch.h"

namespace quor::commands {

// The event that tells the capsule about new settings.
inline constexpr std::string_view kConfigUpdatedEvent = "config:updated";

// Adds the fourteen commands; `context` must outlive the dispatcher.
void add_settings_commands(Dispatcher& dispatcher, const CommandContext& context);

// The record as the capsule receives it: all 26 keys, both service keys
// blanked (the capsule has no use for them).
[[nodiscard]] Json config_for_capsule(const ZodConfig& config);

}  // namespace quor::commands
