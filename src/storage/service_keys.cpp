/*
 * Reads, writes and deletes named API keys in the OS keychain, with environment variables as an
 * opt-in, read-only fallback. The keychain is tried first, and the environment matters only after
 * it has failed and the switch variable is set. A keychain that answers "no key" has not failed,
 * so its answer stands. Keys are trimmed on the way in and out, and a blank one counts as no key.
 */
#include "storage/service_keys.h"

#include <cstdlib>

#include <fmt/format.h>

#include "core/log.h"
#include "core/unicode.h"

namespace quor {
namespace {
constexpr std::string_view kTarget = "quor_varnu::storage";
}

EnvReader process_environment() {
  // Copies the value at once, since the pointer belongs to the C library. An unset variable gives
  // nullopt, a set but empty one an empty string.
  return [](const std::string& name) -> std::optional<std::string> {
    // getenv is safe here: the program never sets environment variables.
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  };
}

ServiceKeys::ServiceKeys(CredentialStore& store, EnvReader env) : store_(store), env_(std::move(env)) {}

// Has three outcomes: an error when the keychain fails, an empty optional when the entry is
// missing or blank, otherwise the trimmed key.
Result<std::optional<std::string>> ServiceKeys::keychain_read(std::string_view name) const {
  if (auto s = store_.open(kKeychainService, name); !s)
    return fail(std::move(s.error()).context(fmt::format("open keychain entry for {}", name)));
  auto secret = store_.get(kKeychainService, name);
  if (!secret) return fail(std::move(secret.error()).context(fmt::format("read keychain entry for {}", name)));
  if (!*secret) return std::optional<std::string>();
  std::string_view trimmed = unicode::trim(**secret);
  if (trimmed.empty()) return std::optional<std::string>();
  // `trimmed` is only a view of `secret`, so the text is copied before `secret` goes away.
  return std::optional<std::string>(std::string(trimmed));
}

Status ServiceKeys::keychain_write(std::string_view name, std::string_view text) const {
  std::string_view trimmed = unicode::trim(text);
  // Saving blank text removes the entry, so clearing a key needs no separate call.
  if (trimmed.empty()) return keychain_delete(name);
  if (auto s = store_.open(kKeychainService, name); !s)
    return fail(std::move(s.error()).context(fmt::format("open keychain entry for {}", name)));
  if (auto s = store_.set(kKeychainService, name, trimmed); !s)
    return fail(std::move(s.error()).context(fmt::format("write keychain entry for {}", name)));
  return {};
}

Status ServiceKeys::keychain_delete(std::string_view name) const {
  if (auto s = store_.open(kKeychainService, name); !s)
    return fail(std::move(s.error()).context(fmt::format("open keychain entry for {}", name)));
  if (auto s = store_.remove(kKeychainService, name); !s)
    return fail(std::move(s.error()).context(fmt::format("delete keychain entry for {}", name)));
  return {};
}

bool ServiceKeys::env_fallback_enabled() const {
  auto v = env_("QUOR_VARNU_USE_ENV");
  // Only the exact text "1" turns the fallback on; "true" or " 1" leaves it off.
  return v && *v == "1";
}

std::string ServiceKeys::env_variable_for(std::string_view name) {
  std::string var = "QUOR_VARNU_";
  // Changes ASCII a to z only, whatever the locale: "my-key2" becomes "QUOR_VARNU_MY-KEY2".
  for (char c : name) var += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return var;
}

std::optional<std::string> ServiceKeys::env_key(std::string_view name) const {
  auto v = env_(env_variable_for(name));
  // A value that to_valid_utf8 would alter is refused, not repaired, because a changed key would
  // be a different key.
  if (!v || v->empty() || unicode::to_valid_utf8(*v) != *v) return std::nullopt;
  return v;
}

Result<std::optional<std::string>> ServiceKeys::read_api_key(std::string_view name) const {
  auto stored = keychain_read(name);
  // Success includes "no key stored", which therefore never reaches the environment. With the
  // fallback off, a keychain error goes to the caller unchanged.
  if (stored || !env_fallback_enabled()) return stored;
  if (auto v = env_key(name)) {
    log::warn(kTarget, "keychain unavailable, using env fallback for {} (QUOR_VARNU_USE_ENV=1)", name);
    return std::optional<std::string>(std::move(*v));
  }
  log::warn(kTarget, "keychain unavailable for {} and env fallback not set", name);
  // With the fallback on, a keychain failure without a usable variable reads as "no key"; only the
  // log tells the two apart.
  return std::optional<std::string>();
}

Status ServiceKeys::write_api_key(std::string_view name, std::string_view text) const {
  auto written = keychain_write(name, text);
  if (written || !env_fallback_enabled()) return written;
  log::warn(kTarget, "keychain write failed for {} (env fallback is read-only): {}", name, written.error().what());
  // The environment is never written. The key is safe only when the variable
  // already holds it: then the next load reads the same key from there.
  auto env = env_key(name);
  // Both sides are trimmed, so " k1 " in the variable matches "k1". An unusable variable compares
  // as empty text. The temporary from value_or lives only to the end of this expression, so the
  // trimmed view must not be kept.
  if (unicode::trim(env.value_or("")) == unicode::trim(text)) return {};
  return fail(std::move(written.error())
                  .context(fmt::format("{} could not be stored: the OS keychain failed and {} holds another value",
                                       name, env_variable_for(name))));
}

}  // namespace quor
