#pragma once
// An ordered record of what fakes did ("press Control", "text hello",
// "sleep 30", "clipboard set hello"), shared by several fakes so that a test
// can check the interleaving of keys, pauses and clipboard writes.

#include <mutex>
#include <string>
#include <vector>

namespace quor::test {

class Timeline {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> entries_;
};

}  // namespace quor::test
