#pragma once
// The page's commands inside the program: the command table filled with the
// program's managed objects, the pipeline behind the recording commands, and
// the hotkey switch through which set-up and the commands register the
// hotkey.
//
// Use, on the main thread: install() before setup_zod (set-up's hotkey
// registrations then go through the switch, so a later pause and resume know
// what was in effect, the start-up fallback included); add_commands() after
// setup_zod and before the main loop delivers the page's first command.
//
// Lifetimes: declare it after the DictationWiring and the Dispatcher it
// uses, so that it goes first: its destructor shuts the dispatcher down
// (waiting for running bodies, cancelling network requests), then ends the
// recording calls still pending, answering each, before the pipeline goes.

#include <memory>

#include "app/app_state.h"
#include "app/dictation_wiring.h"
#include "app/setup.h"
#include "commands/dispatch.h"

namespace quor::app {

class CommandWiring {
 public:
  explicit CommandWiring(DictationWiring& dictation);
  ~CommandWiring();
  CommandWiring(const CommandWiring&) = delete;
  CommandWiring& operator=(const CommandWiring&) = delete;

  void install(AppState& app, SetupSteps& steps);
  void add_commands(AppState& app, commands::Dispatcher& dispatcher);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quor::app
