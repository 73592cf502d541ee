#pragma once
// Events to the web page. emit() may be called from any thread; the GTK layer
// delivers to the page on the main thread.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quor {

// Window labels for emit(): a window's label, or kAllWindows for every window.
inline constexpr std::string_view kAllWindows = "";
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kCapsuleWindow = "capsule";

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Thread safety: any thread.
  virtual void emit(std::string_view window, std::string_view event, nlohmann::json payload) = 0;
  void emit_all(std::string_view event, nlohmann::json payload) { emit(kAllWindows, event, std::move(payload)); }
};

// Drops every event (for callers that have no page).
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, std::string_view, nlohmann::json) override {}
};

}  // namespace quor
