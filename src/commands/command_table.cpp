/*
 * Joins the fixed list of command names with the bodies that run them. A command module hands a
 * name and a body to add_table_command, which looks the name up in kCommandTable and gives the
 * dispatcher the body under the run mode found there. add_page_commands calls the modules in turn
 * and then walks the table to find rows left without a body.
 */
#include "commands/command_table.h"

#include <algorithm>

#include "commands/data_commands.h"
#include "commands/net_commands.h"
#include "commands/settings_commands.h"
#include "commands/statistics.h"
#include "core/log.h"

namespace quor::commands {

namespace {
constexpr std::string_view kTarget = "quor_varnu::commands";

// Body stays the concrete function type, so the call below picks the matching Dispatcher::add
// overload.
template <class Body>
bool add_row(Dispatcher& dispatcher, std::string_view name, Body body) {
  const CommandSpec* spec = find_command_spec(name);
  if (!spec) {
    log::error(kTarget, "command {} is not in the command table; not added", name);
    return false;
  }
  dispatcher.add(std::string(spec->name), spec->mode, std::move(body));
  return true;
}

// The accessibility commands: this desktop asks no permission for typing
// into other applications, so there is nothing to check or request.
void add_accessibility_commands(Dispatcher& dispatcher) {
  for (std::string_view name : {"check_accessibility_permission", "request_accessibility_permission"}) {
    add_table_command(dispatcher, name, CommandBody([](const Invocation&) -> Result<Json> { return true; }));
  }
}
}  // namespace

// The pointer refers into the constexpr table, so it stays valid for the whole run.
const CommandSpec* find_command_spec(std::string_view name) {
  auto it = std::find_if(kCommandTable.begin(), kCommandTable.end(),
                         [&](const CommandSpec& spec) { return spec.name == name; });
  return it == kCommandTable.end() ? nullptr : &*it;
}

bool add_table_command(Dispatcher& dispatcher, std::string_view name, CommandBody body) {
  return add_row(dispatcher, name, std::move(body));
}

bool add_table_command(Dispatcher& dispatcher, std::string_view name, DeferredBody body) {
  return add_row(dispatcher, name, std::move(body));
}

void add_page_commands(Dispatcher& dispatcher, const CommandContext& context, const NetworkCommandDeps& network) {
  add_settings_commands(dispatcher, context);
  add_data_commands(dispatcher, context);
  add_statistics_commands(dispatcher, context);
  add_network_commands(dispatcher, network);
  add_accessibility_commands(dispatcher);
  // This check must come after the modules; it only logs, and the commands that were added still
  // work.
  for (const CommandSpec& spec : kCommandTable) {
    if (!dispatcher.has(spec.name)) log::error(kTarget, "command {} has no body", spec.name);
  }
}

}  // namespace quor::commands
