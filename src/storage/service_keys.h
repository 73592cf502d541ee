#pragma once
// The two service keys ("stt_api_key", "llm_api_key") in the OS credential
// store under the service "rir.ovudedoz", with an opt-in, read-only fallback
// to environment variables for machines without a usable credential store:
// "QUOR_VARNU_USE_ENV" set to exactly "1" makes a failing store answer from
// "QUOR_VARNU_STT_API_KEY" / "QUOR_VARNU_LLM_API_KEY".
//
// Keys are stored trimmed of white space; an empty key is never stored (writing
// one deletes the entry). No log line carries a key, only its name.
//
// Thread safety: no state of its own; any thread except the UI thread (the
// credential store may take a while to answer).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "storage/credential_store.h"

namespace quor {

inline constexpr std::string_view kKeychainService = "rir.ovudedoz";
inline constexpr std::array<std::string_view, 2> kApiKeyNames = {"stt_api_key", "llm_api_key"};

// Reads one environment variable: none when it is unset. Returned bytes may
// be any bytes.
using EnvReader = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment, read at every call.
EnvReader process_environment();

class ServiceKeys {
 public:
  ServiceKeys(CredentialStore& store, EnvReader env = process_environment());

  // The stored key; none when there is no entry or it holds only blanks.
  // Errors carry the context "open keychain entry for {}" or "read keychain
  // entry for {}" over the store's error.
  [[nodiscard]] Result<std::optional<std::string>> keychain_read(std::string_view name) const;
  // Stores the trimmed text; an empty one deletes the entry.
  [[nodiscard]] Status keychain_write(std::string_view name, std::string_view text) const;
  // Deletes the entry; no entry is success.
  [[nodiscard]] Status keychain_delete(std::string_view name) const;

  // "QUOR_VARNU_USE_ENV" is exactly "1" (read now, never cached).
  [[nodiscard]] bool env_fallback_enabled() const;

  // The credential store's answer; when it fails and the fallback is on, the
  // variable "QUOR_VARNU_<NAME>" exactly as set (none when unset, empty or not
  // valid UTF-8), with a warning that names the key.
  [[nodiscard]] Result<std::optional<std::string>> read_api_key(std::string_view name) const;

  // Stores the key. When the credential store fails and the fallback is on,
  // the key counts as stored only if the environment already holds it (the
  // next read answers the same key); otherwise the error is returned, so a
  // key that is kept nowhere never passes as saved.
  [[nodiscard]] Status write_api_key(std::string_view name, std::string_view text) const;

  // "QUOR_VARNU_" followed by the upper-cased key name.
  [[nodiscard]] static std::string env_variable_for(std::string_view name);

 private:
  // The fallback variable's value when set, valid UTF-8 and not empty.
  std::optional<std::string> env_key(std::string_view name) const;

  CredentialStore& store_;
  EnvReader env_;
};

}  // namespace quor
