/*
 * Converts clock times to local-time text through one strftime helper, or to a Unix millisecond
 * count that involves no time zone.
 */
#include "core/time.h"

#include <ctime>

namespace quor {
namespace {
std::string format_local(std::chrono::system_clock::time_point t, const char* fmt) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  // strftime returns 0 when the buffer is too small; the two formats used here need 19 and 10
  // characters.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}
}  // namespace

std::string local_timestamp(std::chrono::system_clock::time_point t) {
  return format_local(t, "%Y-%m-%dT%H:%M:%S");
}
std::string local_date(std::chrono::system_clock::time_point t) {
  return format_local(t, "%Y-%m-%d");
}
long long unix_millis(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace quor
