#pragma once
// An in-memory clipboard. Writes are recorded on an optional Timeline as
// "clipboard set TEXT". A hook can play the focused application's part when
// the keyboard fake sends a copy chord (see FakeClipboard::set_external).

#include <mutex>
#include <optional>
#include <string>

#include "output/clipboard.h"
#include "support/timeline.h"

namespace quor::test {

class FakeClipboard final : public output::Clipboard {
 public:
  explicit FakeClipboard(Timeline* timeline = nullptr) : timeline_(timeline) {}

  Result<std::string> get_text() override {
    std::lock_guard lock(mu_);
    ++reads_;
    if (!text_) return fail("clipboard holds no text");
    return *text_;
  }
  Status set_text(std::string_view text) override {
    {
      std::lock_guard lock(mu_);
      if (set_error_) return fail(*set_error_);
      text_ = std::string(text);
    }
    if (timeline_) timeline_->add("clipboard set " + std::string(text));
    return {};
  }

  // Another program changes the clipboard (nullopt: it holds no text, e.g.
  // an image). Not recorded on the timeline.
  void set_external(std::optional<std::string> text) {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
  }
  std::optional<std::string> current() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void fail_set(std::string error) {
    std::lock_guard lock(mu_);
    set_error_ = std::move(error);
  }
  int reads() const {
    std::lock_guard lock(mu_);
    return reads_;
  }

 private:
  Timeline* timeline_;
  mutable std::mutex mu_;
  std::optional<std::string> text_;
  std::optional<std::string> set_error_;
  int reads_ = 0;
};

}  // namespace quor::test
