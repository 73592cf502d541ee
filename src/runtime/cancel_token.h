#pragma once
// A cancellation flag that one side raises and long operations (HTTP
// transfers, waits) honour.
//
// Thread safety: every member may be called from any thread. Copies share one
// flag: cancelling any copy cancels them all.

#include <functional>
#include <memory>
#include <stop_token>

namespace quor {

class CancelToken;

// Keeps a cancel callback registered while alive. When the destructor
// returns, the callback is not running and will never run again, so it may
// refer to objects that die right after the registration.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&&) noexcept = default;
  CancelRegistration& operator=(CancelRegistration&&) noexcept = default;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration() = default;

 private:
  friend class CancelToken;
  using Callback = std::stop_callback<std::function<void()>>;
  explicit CancelRegistration(std::unique_ptr<Callback> cb) : cb_(std::move(cb)) {}
  std::unique_ptr<Callback> cb_;
};

class CancelToken {
 public:
  CancelToken() = default;

  // Raises the flag and runs the registered callbacks once, on this thread.
  // Later calls do nothing.
  void cancel() const { source_.request_stop(); }
  [[nodiscard]] bool is_cancelled() const { return source_.stop_requested(); }

  // Runs `fn` once when the token is cancelled: at once on this thread when it
  // already is, otherwise on the thread that cancels. `fn` must not block.
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> fn) const;

 private:
  // stop_source is itself a shared handle; `mutable` because cancelling is
  // not a change of the handle but of the shared flag.
  mutable std::stop_source source_;
};

}  // namespace quor
