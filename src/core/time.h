#pragma once
// Time stamps as the program writes them: local time.

#include <chrono>
#include <string>

namespace quor {

// "%Y-%m-%dT%H:%M:%S" in local time.
std::string local_timestamp(std::chrono::system_clock::time_point t = std::chrono::system_clock::now());
// "%Y-%m-%d" in local time.
std::string local_date(std::chrono::system_clock::time_point t = std::chrono::system_clock::now());
// Milliseconds since the Unix epoch.
long long unix_millis(std::chrono::system_clock::time_point t = std::chrono::system_clock::now());

}  // namespace quor
