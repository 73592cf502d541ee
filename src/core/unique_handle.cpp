#include "core/unique_handle.h"

#include <unistd.h>

#include <cstdlib>

namespace quor {

namespace detail {
void free_c_memory(void* p) noexcept {
  std::free(p);
}
}  // namespace detail

void UniqueFd::reset(int fd) noexcept {
  const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
  // close() is not retried on EINTR: on Linux the descriptor is released
  // whatever it returns, and a retry could close someone else's.
  if (old >= 0) ::close(old);
}

}  // namespace quor
