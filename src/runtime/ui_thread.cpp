/*
 * A caller already on the main thread runs its closure ahead of queued ones.
 */
#include "runtime/ui_thread.h"

namespace quor::runtime {

void run_on_ui(UiThread& ui, std::function<void()> fn) {
  if (ui.is_current()) {
    fn();
  } else {
    ui.post(std::move(fn));
  }
}

}  // namespace quor::runtime
