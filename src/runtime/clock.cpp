/*
 * Supplies the real thread sleep and the process-wide default instances.
 */
#include "runtime/clock.h"

#include <thread>

namespace quor::runtime {

void ThreadSleeper::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

Sleeper& thread_sleeper() {
  // Built once, on first use, even when threads race.
  static ThreadSleeper sleeper;  // stateless
  return sleeper;
}

const Clock& steady_clock() {
  static const SteadyClock clock;  // stateless
  return clock;
}

}  // namespace quor::runtime
