/*
 * Stores emitted events in arrival order behind one mutex, so code under test may emit from
 * another thread while the test reads. The readers return copies taken under the lock, which stay
 * valid after a later emit or clear.
 */
#pragma once
// An EventSink that records every event, for assertions on names, payloads
// and order.

#include <mutex>
#include <string>
#include <vector>

#include "runtime/event_sink.h"

namespace quor::test {

struct RecordedEvent {
  std::string window;
  std::string name;
  nlohmann::json payload;
};

class RecordingEventSink final : public EventSink {
 public:
  void emit(std::string_view window, std::string_view event, nlohmann::json payload) override {
    std::lock_guard lock(mu_);
    // The views may point at text that ends with the caller's statement, so both are copied into
    // owned strings before being stored.
    events_.push_back({std::string(window), std::string(event), std::move(payload)});
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Events with this name, in order.
  std::vector<RecordedEvent> named(const std::string& name) const {
    std::lock_guard lock(mu_);
    std::vector<RecordedEvent> out;
    for (auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (auto& e : events_) out.push_back(e.name);
    return out;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  // Mutable because the const readers must lock it as well.
  mutable std::mutex mu_;
  std::vector<RecordedEvent> events_;
};

}  // namespace quor::test
