#pragma once
// The credential store over the desktop's Secret Service (gnome-keyring,
// KWallet) through libsecret. Each secret is an item of the schema
// "red.ororodav.odurode.ServiceKey" with the attributes "service" and "entry",
// stored in the default collection.
//
// libsecret can block for as long as a person leaves an unlock or "new
// keyring password" prompt open. Every call therefore runs on a worker thread
// of its own and is given a time-out: when it has not answered by then, its
// GCancellable is cancelled and the call fails with a clear error; the caller
// is never held longer than the time-out. The store owns those workers and
// joins them when it is destroyed.
//
// Thread safety: any thread, but never the GTK main thread (the calls wait up
// to the time-out). Calls do not share state.

#include <chrono>
#include <memory>

#include "storage/credential_store.h"

namespace quor::platform {

class BoundedCalls;

class SecretCredentialStore final : public CredentialStore {
 public:
  explicit SecretCredentialStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Cancels the calls still running and joins their workers.
  ~SecretCredentialStore() override;
  SecretCredentialStore(const SecretCredentialStore&) = delete;
  SecretCredentialStore& operator=(const SecretCredentialStore&) = delete;

  [[nodiscard]] Status open(std::string_view service, std::string_view entry) override;
  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view service, std::string_view entry) override;
  [[nodiscard]] Status set(std::string_view service, std::string_view entry, std::string_view secret) override;
  [[nodiscard]] Status remove(std::string_view service, std::string_view entry) override;

  // At shutdown: every call waiting for the keyring fails at once, and so
  // does every later call, so that nothing waits for a keyring that hangs.
  void cancel_pending();

 private:
  std::chrono::milliseconds timeout_;
  std::unique_ptr<BoundedCalls> calls_;
};

}  // namespace quor::platform
