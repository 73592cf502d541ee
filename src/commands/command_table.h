#pragma once
// The command table: every name the page may invoke through the dispatcher,
// with its run mode. This list is the only place that names the commands
// and says how they run; the modules that hold the bodies add them through
// add_table_command, which takes the mode from here.
//
//   settings and control  settings_commands.h
//   history, dictionary, snippets  data_commands.h
//   statistics  statistics.h
//   connection tests, benchmarks, model list, promotions, feedback
//       net_commands.h (add_network_commands, declared below as well)
//
// Thread safety: set-up only (main thread, before the first dispatch).

#include <array>
#include <string_view>

#include "commands/command_context.h"
#include "commands/dispatch.h"

namespace quor::commands {

struct CommandSpec {
  std::string_view name;
  RunMode mode;
};

inline constexpr std::array<CommandSpec, 33> kCommandTable = {{
    // settings and control
    {"start_recording", RunMode::task},
    {"stop_recording", RunMode::task},
    {"abort_recording", RunMode::at_once},
    {"get_config", RunMode::task},
    {"update_config", RunMode::task},
    {"open_recordings_dir", RunMode::task},
    {"open_log_dir", RunMode::task},
    {"update_hotkey", RunMode::task},
    {"resume_hotkey", RunMode::task},
    {"set_auto_start", RunMode::task},
    {"pause_hotkey", RunMode::at_once},
    {"get_hotkey_conflict", RunMode::at_once},
    {"reopen_settings_file", RunMode::task},
    {"open_data_dir", RunMode::task},
    // history, dictionary, snippets
    {"get_history", RunMode::task},
    {"clear_history", RunMode::task},
    {"get_dictionary", RunMode::task},
    {"add_dictionary_entry", RunMode::task},
    {"remove_dictionary_entry", RunMode::task},
    {"get_snippets", RunMode::task},
    {"add_snippet", RunMode::task},
    {"remove_snippet", RunMode::task},
    // statistics
    {"get_stats", RunMode::task},
    {"get_time_stats", RunMode::task},
    // connection tests, benchmarks, model list
    {"test_stt_connection", RunMode::task},
    {"test_llm_connection", RunMode::task},
    {"bench_stt_connection", RunMode::task},
    {"bench_llm_connection", RunMode::task},
    {"fetch_llm_models", RunMode::task},
    // promotions, feedback
    {"get_promo", RunMode::task},
    {"send_feedback", RunMode::task},
    // accessibility: nothing to ask for on this desktop
    {"check_accessibility_permission", RunMode::at_once},
    {"request_accessibility_permission", RunMode::at_once},
}};

// The table's row for `name`; none for a name outside the table.
[[nodiscard]] const CommandSpec* find_command_spec(std::string_view name);

// Adds the body of the table's command `name` with the table's run mode.
// A name outside the table is a programming error: nothing is added, the
// error is logged, and false is returned.
bool add_table_command(Dispatcher& dispatcher, std::string_view name, CommandBody body);
bool add_table_command(Dispatcher& dispatcher, std::string_view name, DeferredBody body);

// Adds the bodies of test_stt_connection, test_llm_connection,
// bench_stt_connection, bench_llm_connection, fetch_llm_models, get_promo
// and send_feedback (the network commands' module).
void add_network_commands(Dispatcher& dispatcher, const NetworkCommandDeps& deps);

// Adds every command of the table.
void add_page_commands(Dispatcher& dispatcher, const CommandContext& context, const NetworkCommandDeps& network);

}  // namespace quor::commands
