#pragma once
// The dictation pipeline inside the program: the microphone, the window
// system, the keyboard and clipboard, the speech and chat clients on one
// shared HTTP client, the PipelineHandle, and the global hotkey with its
// modifier-only watcher. install() hands set-up its pipeline steps (audio
// warm-up, pipeline, global shortcut, hotkey registration, pre-warm) and the
// tray its record hooks.
//
// Thread safety: install() on the main thread before setup_zod; afterwards
// the objects guard themselves. The object must outlive the main loop and be
// destroyed before the AppState it was installed into.

#include <memory>

#include "app/app_state.h"
#include "app/setup.h"

namespace quor {
class PipelineHandle;
namespace pipeline {
class HotkeyRegistrar;
}
}  // namespace quor

namespace quor::app {

class DictationWiring {
 public:
  DictationWiring();
  ~DictationWiring();
  DictationWiring(const DictationWiring&) = delete;
  DictationWiring& operator=(const DictationWiring&) = delete;

  void install(AppState& app, SetupSteps& steps);

  // The pipeline and the hotkey registrar for the page's commands; null
  // until set-up has created them. They live as long as this object.
  [[nodiscard]] PipelineHandle* pipeline() const;
  [[nodiscard]] pipeline::HotkeyRegistrar* hotkeys() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quor::app
