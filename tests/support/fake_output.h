/*
 * Keeps the text of each successful output() call in call order, with a mutex so a test can read
 * texts() while another thread is still producing output.
 */
#pragma once
// An OutputMethod that records the texts it was given instead of typing them.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "output/output_method.h"

namespace quor::test {

class FakeOutput final : public output::OutputMethod {
 public:
  explicit FakeOutput(bool clipboard = false) : clipboard_(clipboard) {}
  Status output(std::string_view text) override {
    std::lock_guard lock(mu_);
    // A scripted error returns before the text is stored, so failed texts never appear in texts().
    // Nothing here clears the error.
    if (error_) return fail(*error_);
    texts_.emplace_back(text);
    return {};
  }
  bool uses_clipboard() const override { return clipboard_; }

  void fail_with(std::string error) {
    std::lock_guard lock(mu_);
    error_ = std::move(error);
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mu_);
    return texts_;
  }

 private:
  bool clipboard_;
  mutable std::mutex mu_;
  std::optional<std::string> error_;
  std::vector<std::string> texts_;
};

}  // namespace quor::test
