#pragma once
// The one path to the GTK main thread. Windows, web views, the tray and the
// clipboard belong to the main thread; code on any other thread hands work to
// it through a UiThread and never blocks waiting for the answer.
//
// The GTK implementation lives in platform/linux/gtk; tests use a queue that
// they drain by hand (tests/support/fake_ui_thread.h).

#include <functional>
#include <memory>
#include <utility>

namespace quor::runtime {

class UiThread {
 public:
  virtual ~UiThread() = default;

  // Queues `fn` to run once on the main thread, after the calls queued before
  // it. Thread safety: any thread. A call queued while the main loop is
  // shutting down may be dropped; its closure is still destroyed.
  virtual void post(std::function<void()> fn) = 0;

  // Whether the caller runs on the main thread. Thread safety: any thread.
  [[nodiscard]] virtual bool is_current() const = 0;
};

// Runs `fn` now when already on the main thread, else queues it.
void run_on_ui(UiThread& ui, std::function<void()> fn);

// Queues `fn(target)` for the main thread; the call is dropped when `target`
// has been destroyed by the time it runs.
template <class T, class F>
void post_to_ui(UiThread& ui, std::weak_ptr<T> target, F fn) {
  ui.post([target = std::move(target), fn = std::move(fn)]() mutable {
    if (auto alive = target.lock()) fn(*alive);
  });
}

}  // namespace quor::runtime
