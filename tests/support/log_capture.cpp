/*
 * Collects log messages in memory as formatted text, so a test can read back what was logged.
 * Constructing a LogCapture registers its sink with the log and destroying it takes the sink out
 * again, so just the messages logged in between are kept. Logging threads append through the sink
 * while the test reads copies, and one mutex inherited from the spdlog base class guards both.
 */
#include "support/log_capture.h"

#include <fmt/format.h>

namespace quor::test {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  // Called by base_sink::log with mutex_ already held, so locking it again here would deadlock.
  // Levels above warn keep the initial "ERROR", critical included.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const char* level = "ERROR";
    switch (msg.level) {
      case spdlog::level::trace: level = "TRACE"; break;
      case spdlog::level::debug: level = "DEBUG"; break;
      case spdlog::level::info: level = "INFO"; break;
      case spdlog::level::warn: level = "WARN"; break;
      default: break;
    }
    lines_.push_back(fmt::format("{} {}: {}", level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                 std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  log::add_sink(sink_);
}
LogCapture::~LogCapture() {
  log::remove_sink(sink_);
}
std::vector<std::string> LogCapture::lines() const {
  return sink_->lines();
}
std::vector<std::string> LogCapture::matching(const std::string& needle) const {
  std::vector<std::string> out;
  // Searches a copy, so no lock is held here. The whole formatted line is searched: "WARN" finds
  // lines by level too.
  for (auto& l : sink_->lines())
    if (l.find(needle) != std::string::npos) out.push_back(l);
  return out;
}
void LogCapture::clear() {
  sink_->clear();
}

}  // namespace quor::test
