#pragma once
// Captures log lines while alive, as "LEVEL target: message".

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace quor::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // Lines whose message contains `needle`.
  std::vector<std::string> matching(const std::string& needle) const;
  bool contains(const std::string& needle) const { return !matching(needle).empty(); }
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace quor::test
