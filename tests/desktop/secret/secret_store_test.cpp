// Service keys against the real Secret Service (the unlocked gnome-keyring
// that scripts/desktop-env starts).
#include <gtest/gtest.h>

#include "platform/linux/secret/secret_credential_store.h"
#include "storage/service_keys.h"

namespace quor {
namespace {

ServiceKeys keys_over(CredentialStore& store) {
  return ServiceKeys(store, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
}

TEST(SecretStoreDesktopTest, KeysRoundTripThroughTheKeyring) {
  platform::SecretCredentialStore store;
  ServiceKeys keys = keys_over(store);
  for (auto name : kApiKeyNames) {
    SCOPED_TRACE(std::string(name));
    ASSERT_TRUE(keys.keychain_delete(name).has_value());
    auto none = keys.read_api_key(name);
    ASSERT_TRUE(none.has_value()) << none.error().chain();
    EXPECT_FALSE(none->has_value());

    auto w = keys.write_api_key(name, "  gsk_ключ_1 \n");
    ASSERT_TRUE(w.has_value()) << w.error().chain();
    EXPECT_EQ(keys.read_api_key(name).value(), "gsk_ключ_1");
    ASSERT_TRUE(keys.write_api_key(name, "gsk_2").has_value());  // replaces, no second item
    EXPECT_EQ(keys.read_api_key(name).value(), "gsk_2");

    // A fresh store object (as in a later run) sees the same entry.
    platform::SecretCredentialStore other;
    EXPECT_EQ(other.get("rir.ovudedoz", name).value(), "gsk_2");

    ASSERT_TRUE(keys.write_api_key(name, "   ").has_value());  // blanks delete
    EXPECT_FALSE(keys.read_api_key(name).value().has_value());
    EXPECT_TRUE(keys.keychain_delete(name).has_value());  // deleting nothing is fine
  }
}

TEST(SecretStoreDesktopTest, EntriesOfOtherServicesAreSeparate) {
  platform::SecretCredentialStore store;
  ASSERT_TRUE(store.set("rir.ovudedoz", "stt_api_key", "mine").has_value());
  ASSERT_TRUE(store.set("another.service", "stt_api_key", "theirs").has_value());
  EXPECT_EQ(store.get("rir.ovudedoz", "stt_api_key").value(), "mine");
  ASSERT_TRUE(store.remove("another.service", "stt_api_key").has_value());
  EXPECT_EQ(store.get("rir.ovudedoz", "stt_api_key").value(), "mine");
  ASSERT_TRUE(store.remove("rir.ovudedoz", "stt_api_key").has_value());
}

}  // namespace
}  // namespace quor
