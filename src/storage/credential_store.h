#pragma once
// The OS credential store as the service keys use it: secrets identified by a
// service name and an entry name. Implemented over the desktop's Secret
// Service in platform/linux/secret; tests use a fake.
//
// A missing entry is told apart from every failure: get() answers none and
// remove() succeeds. Error texts are the store's own and never hold a secret.
//
// Thread safety: implementations may be called from any thread, never block
// without bound (a locked keyring's prompt ends in a time-out error) and must
// not be called on the UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quor {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Sets up access to the entry (service, entry): fails when the store
  // cannot be reached at all.
  [[nodiscard]] virtual Status open(std::string_view service, std::string_view entry) = 0;
  // The entry's secret; none when there is no entry.
  [[nodiscard]] virtual Result<std::optional<std::string>> get(std::string_view service, std::string_view entry) = 0;
  // Creates or replaces the entry's secret.
  [[nodiscard]] virtual Status set(std::string_view service, std::string_view entry, std::string_view secret) = 0;
  // Deletes the entry; succeeds also when there was none.
  [[nodiscard]] virtual Status remove(std::string_view service, std::string_view entry) = 0;
};

}  // namespace quor
