#pragma once
// Small shared values that handlers read without reloading the settings:
// the hotkey mode, the close-to-tray flag, the interface language, and the
// hotkey that failed to register at start-up. Each guards its value with its
// own mutex, held only to copy or replace the value, so no two are ever held
// together.
//
// Thread safety: every member function may be called from any thread.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quor {

template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T value) : value_(std::move(value)) {}
  SharedValue(const SharedValue&) = delete;
  SharedValue& operator=(const SharedValue&) = delete;

  [[nodiscard]] T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

// The settings' `hotkey_mode`.
class HotkeyModeCache : public SharedValue<std::string> {
  using SharedValue::SharedValue;
};

// The settings' `close_to_tray`.
class CloseToTrayCache : public SharedValue<bool> {
  using SharedValue::SharedValue;
};

// The settings' `ui_language`.
class UiLanguageCache : public SharedValue<std::string> {
  using SharedValue::SharedValue;
};

// The configured hotkey text when it failed to register at start-up; empty
// otherwise. Written by set-up, cleared when the user picks a new hotkey.
class HotkeyConflict : public SharedValue<std::optional<std::string>> {
 public:
  void clear() { SharedValue::set(std::nullopt); }
  void set(std::string hotkey) { SharedValue::set(std::move(hotkey)); }
};

}  // namespace quor
