#pragma once
// Fakes of the desktop services (start at login, the opener, the tray) that
// record what they were asked to do, in order, on a shared CallLog, and can
// be told to fail.
//
// Thread safety: any thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/desktop_services.h"

namespace quor::test {

// The calls made on a set of fakes, in the order they were made.
class CallLog {
 public:
  void add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

class FakeAutoStart final : public AutoStart {
 public:
  explicit FakeAutoStart(CallLog& log) : log_(log) {}

  Result<bool> is_enabled() override {
    std::lock_guard lock(mu_);
    if (query_error_) return fail(*query_error_);
    return enabled_;
  }
  Status enable() override { return change(true, "autostart.enable"); }
  Status disable() override { return change(false, "autostart.disable"); }

  bool enabled() const {
    std::lock_guard lock(mu_);
    return enabled_;
  }
  void set_enabled(bool on) {
    std::lock_guard lock(mu_);
    enabled_ = on;
  }
  // Every enable/disable fails with `error` (nullopt: they work again).
  void refuse(std::optional<std::string> error) {
    std::lock_guard lock(mu_);
    change_error_ = std::move(error);
  }
  void refuse_query(std::optional<std::string> error) {
    std::lock_guard lock(mu_);
    query_error_ = std::move(error);
  }

 private:
  Status change(bool on, const char* call) {
    log_.add(call);
    std::lock_guard lock(mu_);
    if (change_error_) return fail(*change_error_);
    enabled_ = on;
    return {};
  }

  CallLog& log_;
  mutable std::mutex mu_;
  bool enabled_ = false;
  std::optional<std::string> change_error_;
  std::optional<std::string> query_error_;
};

class FakeOpener final : public Opener {
 public:
  explicit FakeOpener(CallLog& log) : log_(log) {}

  Status open_url(std::string_view url) override {
    log_.add("opener.open_url " + std::string(url));
    return result();
  }
  Status open_path(std::string_view path) override {
    log_.add("opener.open_path " + std::string(path));
    {
      std::lock_guard lock(mu_);
      paths_.emplace_back(path);
    }
    return result();
  }
  // The raw bytes of every path asked for.
  std::vector<std::string> paths() const {
    std::lock_guard lock(mu_);
    return paths_;
  }
  void refuse(std::optional<std::string> error) {
    std::lock_guard lock(mu_);
    error_ = std::move(error);
  }

 private:
  Status result() {
    std::lock_guard lock(mu_);
    if (error_) return fail(*error_);
    return {};
  }
  CallLog& log_;
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
  std::optional<std::string> error_;
};

class FakeTray final : public TrayPresence {
 public:
  explicit FakeTray(CallLog& log) : log_(log) {}
  void set_tooltip(std::string text) override { log_.add("tray.set_tooltip " + text); }
  void refresh_menu() override { log_.add("tray.refresh_menu"); }

 private:
  CallLog& log_;
};

}  // namespace quor::test
