/*
 * Covers reading, writing and deleting API keys in a credential store, and the cases where
 * environment variables may stand in for it. The keychain calls return the store's errors with
 * context added. The API key calls build on them and turn to the environment only when the store
 * has failed and the switch is exactly "1". A fake store and a map take the place of the real
 * ones, and the map is consulted at call time, so a test can change it between calls.
 */
#include <gtest/gtest.h>

#include <map>

#include "storage/service_keys.h"
#include "support/fake_credential_store.h"
#include "support/log_capture.h"

namespace quor {
namespace {

struct Env {
  std::map<std::string, std::string> vars;
  // The returned function holds this object's address, so the Env must stay in place while it is
  // used. Later changes to vars are seen, and an unset name gives nullopt, which differs from an
  // empty value.
  EnvReader reader() {
    return [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

class ServiceKeysTest : public ::testing::Test {
 protected:
  test::FakeCredentialStore store;
  Env env;
  // Built from store and env, so both must be declared above it.
  ServiceKeys keys{store, env.reader()};
  test::LogCapture logs;
};

TEST_F(ServiceKeysTest, KeysAreStoredTrimmedAndBlanksDelete) {
  // Trimming goes beyond ASCII blanks: the no-break space U+00A0 is removed along with the space,
  // tab and newline.
  ASSERT_TRUE(keys.keychain_write("stt_api_key", " \tgsk_abc\u00A0\n").has_value());
  EXPECT_EQ(store.peek("rir.ovudedoz", "stt_api_key"), "gsk_abc");
  EXPECT_EQ(keys.keychain_read("stt_api_key").value(), "gsk_abc");

  // A write that is blank after trimming becomes a delete, so the earlier key is gone and not
  // replaced by an empty one.
  ASSERT_TRUE(keys.keychain_write("stt_api_key", "  ").has_value());
  EXPECT_FALSE(store.peek("rir.ovudedoz", "stt_api_key").has_value());
  EXPECT_FALSE(keys.keychain_read("stt_api_key").value().has_value());
  EXPECT_TRUE(keys.keychain_write("stt_api_key", "").has_value());  // nothing to delete is fine
  EXPECT_TRUE(keys.keychain_delete("llm_api_key").has_value());

  // Put straight into the store, this value skips the trimming on write. The read trims too, so a
  // lone ideographic space counts as no key.
  store.put("rir.ovudedoz", "llm_api_key", " \u3000 ");
  EXPECT_FALSE(keys.keychain_read("llm_api_key").value().has_value());
}

TEST_F(ServiceKeysTest, ErrorsCarryTheirContext) {
  test::FakeCredentialStore::Failures open_fails;
  open_fails.open = "no secret service";
  store.set_failures(open_fails);
  auto r = keys.keychain_read("stt_api_key");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain(), "open keychain entry for stt_api_key: no secret service");

  using Failures = test::FakeCredentialStore::Failures;
  struct Case {
    std::optional<std::string> Failures::*which;
    std::string text;
    std::string expected;
  };
  // The remove case goes through a write as well: its text is blank, which turns the write into a
  // delete.
  const Case cases[] = {
      {&Failures::get, "", "read keychain entry for llm_api_key"},
      {&Failures::set, "k", "write keychain entry for llm_api_key"},
      {&Failures::remove, " ", "delete keychain entry for llm_api_key"},
  };
  for (const auto& c : cases) {
    Failures f;
    f.*c.which = "denied";
    store.set_failures(f);
    Error e = c.which == &Failures::get ? keys.keychain_read("llm_api_key").error()
                                        : keys.keychain_write("llm_api_key", c.text).error();
    // what() gives the outermost context, while the last of texts() is the store's own cause.
    EXPECT_EQ(e.what(), c.expected);
    EXPECT_EQ(e.texts().back(), "denied");
  }
}

TEST_F(ServiceKeysTest, FallbackSwitchMustBeExactlyOne) {
  // The value is neither trimmed nor parsed as a number, so "1 " and "01" leave the fallback off.
  // A byte that isn't UTF-8 also reads as off, not as an error.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}, {"\xff", false},
  };
  for (const auto& [value, on] : cases) {
    env.vars.erase("QUOR_VARNU_USE_ENV");
    if (value) env.vars["QUOR_VARNU_USE_ENV"] = *value;
    EXPECT_EQ(keys.env_fallback_enabled(), on) << value.value_or("<unset>");
  }
  EXPECT_EQ(ServiceKeys::env_variable_for("stt_api_key"), "QUOR_VARNU_STT_API_KEY");
  EXPECT_EQ(ServiceKeys::env_variable_for("llm_api_key"), "QUOR_VARNU_LLM_API_KEY");
}

TEST_F(ServiceKeysTest, ReadFallsBackToTheEnvironmentOnlyWhenSwitchedOn) {
  store.fail_all("keyring locked");
  env.vars["QUOR_VARNU_LLM_API_KEY"] = "  sk-env  ";
  // "true" doesn't turn the switch on, so the store's error comes back although the variable holds
  // a key.
  env.vars["QUOR_VARNU_USE_ENV"] = "true";
  auto r = keys.read_api_key("llm_api_key");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().what(), "open keychain entry for llm_api_key");

  env.vars["QUOR_VARNU_USE_ENV"] = "1";
  EXPECT_EQ(keys.read_api_key("llm_api_key").value(), "  sk-env  ");  // exactly as set
  EXPECT_TRUE(logs.contains("keychain unavailable, using env fallback for llm_api_key (QUOR_VARNU_USE_ENV=1)"));

  // An empty variable counts as not set. With the fallback on, that is a successful read with no
  // key, not an error.
  env.vars["QUOR_VARNU_LLM_API_KEY"] = "";
  EXPECT_FALSE(keys.read_api_key("llm_api_key").value().has_value());
  // \xc3 opens a two-byte sequence that never finishes, so the value isn't valid UTF-8 and is
  // treated as not set.
  env.vars["QUOR_VARNU_STT_API_KEY"] = "bad\xc3";
  EXPECT_FALSE(keys.read_api_key("stt_api_key").value().has_value());
  EXPECT_EQ(logs.matching("keychain unavailable for llm_api_key and env fallback not set").size(), 1u);
  EXPECT_EQ(logs.matching("keychain unavailable for stt_api_key and env fallback not set").size(), 1u);
  // Log lines may name the key's slot but must not contain its value.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("sk-env"), std::string::npos) << line;

  // A working store is asked first, whatever the environment says.
  store.set_failures({});
  store.put("rir.ovudedoz", "llm_api_key", "sk-store");
  EXPECT_EQ(keys.read_api_key("llm_api_key").value(), "sk-store");
}

TEST_F(ServiceKeysTest, WriteUnderFallbackSucceedsOnlyWhenTheEnvironmentHoldsTheKey) {
  store.fail_all("keyring locked");
  EXPECT_FALSE(keys.write_api_key("stt_api_key", "gsk_new").has_value());  // fallback off: the error

  env.vars["QUOR_VARNU_USE_ENV"] = "1";
  env.vars["QUOR_VARNU_STT_API_KEY"] = "gsk_env";
  // The trimmed text equals what the environment already holds, so later reads will find this key
  // and the write can report success despite the locked store.
  EXPECT_TRUE(keys.write_api_key("stt_api_key", " gsk_env ").has_value());
  EXPECT_EQ(logs.matching("keychain write failed for stt_api_key (env fallback is read-only): "
                          "open keychain entry for stt_api_key")
                .size(),
            1u);

  // A key kept nowhere is reported, not passed off as saved.
  auto lost = keys.write_api_key("stt_api_key", "gsk_new");
  ASSERT_FALSE(lost.has_value());
  EXPECT_NE(lost.error().chain().find("keyring locked"), std::string::npos);
  // The error text must not contain the key that couldn't be saved.
  EXPECT_EQ(lost.error().chain().find("gsk_new"), std::string::npos);
  EXPECT_FALSE(store.peek("rir.ovudedoz", "stt_api_key").has_value());
  EXPECT_EQ(env.vars["QUOR_VARNU_STT_API_KEY"], "gsk_env");
}

}  // namespace
}  // namespace quor
