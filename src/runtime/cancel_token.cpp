/*
 * Registers cancel callbacks, heap-allocated because std::stop_callback cannot move but
 * CancelRegistration must.
 */
#include "runtime/cancel_token.h"

namespace quor {

CancelRegistration CancelToken::on_cancel(std::function<void()> fn) const {
  return CancelRegistration(std::make_unique<CancelRegistration::Callback>(source_.get_token(), std::move(fn)));
}

}  // namespace quor
