#pragma once
// runtime::UiThread over the GLib main context of the GTK main loop: post()
// queues an idle callback that owns its closure (destroyed whether or not it
// ran). Construct on the main thread.
//
// Thread safety: post() and is_current() from any thread.

#include <thread>

#include "runtime/ui_thread.h"

namespace quor::platform::gtk {

class GtkUiThread final : public runtime::UiThread {
 public:
  GtkUiThread() : owner_(std::this_thread::get_id()) {}
  void post(std::function<void()> fn) override;
  [[nodiscard]] bool is_current() const override { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_;
};

}  // namespace quor::platform::gtk
