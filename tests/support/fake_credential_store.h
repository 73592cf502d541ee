/*
 * Secrets sit in a map keyed by the (service, entry) pair, and one mutex guards the map, the
 * switches and both counters. The overridden operations check their switch before touching the
 * map, so a failed call leaves the entries as they were. peek() and put() move neither counter, so
 * a test can arrange and inspect entries without disturbing gets() and writes().
 */
#pragma once
// An in-memory credential store for tests, with switchable failures.
// Thread safety: any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "storage/credential_store.h"

namespace quor::test {

class FakeCredentialStore final : public CredentialStore {
 public:
  // Each switch, when set, makes that operation fail with its text.
  struct Failures {
    std::optional<std::string> open, get, set, remove;
  };

  // Ignores both names and keeps no record of the call; the other operations work without it.
  Status open(std::string_view, std::string_view) override {
    std::lock_guard lock(mutex_);
    if (failures_.open) return fail(*failures_.open);
    return {};
  }
  Result<std::optional<std::string>> get(std::string_view service, std::string_view entry) override {
    std::lock_guard lock(mutex_);
    ++gets_;
    if (failures_.get) return fail(*failures_.get);
    auto it = entries_.find({std::string(service), std::string(entry)});
    // A missing entry is a success holding nullopt, distinct from a stored empty string.
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status set(std::string_view service, std::string_view entry, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (failures_.set) return fail(*failures_.set);
    entries_[{std::string(service), std::string(entry)}] = std::string(secret);
    return {};
  }
  Status remove(std::string_view service, std::string_view entry) override {
    std::lock_guard lock(mutex_);
    // Attempts count, failed or not, and share the counter with set(): one set() and one refused
    // remove() give writes() == 2.
    ++writes_;
    if (failures_.remove) return fail(*failures_.remove);
    // Removing an absent entry also succeeds.
    entries_.erase({std::string(service), std::string(entry)});
    return {};
  }

  // Replaces all four switches together, so a field left empty in `f` makes that operation work
  // again.
  void set_failures(Failures f) {
    std::lock_guard lock(mutex_);
    failures_ = std::move(f);
  }
  // Every operation fails with `message`.
  void fail_all(const std::string& message) { set_failures({message, message, message, message}); }

  // Direct access, bypassing the failure switches.
  std::optional<std::string> peek(const std::string& service, const std::string& entry) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({service, entry});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void put(const std::string& service, const std::string& entry, const std::string& secret) {
    std::lock_guard lock(mutex_);
    entries_[{service, entry}] = secret;
  }
  int gets() const {
    std::lock_guard lock(mutex_);
    return gets_;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  mutable std::mutex mutex_;
  Failures failures_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  int gets_ = 0;
  int writes_ = 0;
};

}  // namespace quor::test
