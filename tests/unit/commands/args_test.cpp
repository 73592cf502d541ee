/*
 * Checks how command arguments sent by the page as JSON are turned into typed values, and how
 * refusals are worded. A table drives `read`, which picks the reader for a type, wraps the
 * arguments in an Invocation and turns the result back into JSON, so that one loop can compare all
 * types. The configuration argument is tested apart, because it is laid over a stored record
 * instead of being read on its own.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quor::commands {
namespace {

enum class Type { text, boolean, u32, i64, nullable_text };

struct ArgCase {
  Type type;
  // Kept as text so that the spelling of a number survives until parsing: 100, 100.0 and 1e2 are
  // equal in value, yet the last two are refused as floating point.
  const char* args;  // the argument object as the page's JSON text
  // The value read (as JSON) when accepted; none when refused.
  std::optional<Json> accepted;
  const char* message = "";  // part of the refusal's text
};

// Reads "k" of `args` as `type`; the value as JSON, or the error text.
Result<Json> read(Type type, const Json& args) {
  Invocation inv{"cmd", args, "main", nullptr};
  // Brings results of different types to one. A refusal passes through with its error untouched.
  auto as_json = [](auto r) -> Result<Json> {
    if (!r) return fail(r.error());
    // A nullable text has two layers: the result says whether the argument was accepted, the inner
    // optional whether it was null. An accepted null must come out as JSON null and not as a
    // refusal, so the layers are opened one by one.
    if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, std::optional<std::string>>) {
      return *r ? Json(**r) : Json(nullptr);
    } else {
      return Json(*r);
    }
  };
  // The reader's type is a template argument fixed at compile time, so the table's runtime value
  // needs a branch for each.
  switch (type) {
    case Type::text: return as_json(read_arg<std::string>(inv, "k"));
    case Type::boolean: return as_json(read_arg<bool>(inv, "k"));
    case Type::u32: return as_json(read_arg<std::uint32_t>(inv, "k"));
    case Type::i64: return as_json(read_arg<std::int64_t>(inv, "k"));
    case Type::nullable_text: return as_json(read_arg<std::optional<std::string>>(inv, "k"));
  }
  // Reached only by a value outside the enumeration, as every case above returns.
  return fail("unknown type");
}

TEST(ArgumentReaders, AcceptOnlyTheirTypesValues) {
  // Integer limits are tried on both sides: 4294967295 fits 32 bits and 4294967296 does not, and
  // 9223372036854775808 is one more than the largest signed 64-bit number. Key names are
  // case-sensitive, so `K` does not stand in for `k`, and an argument list that is not an object
  // is reported as lacking the key.
  const ArgCase cases[] = {
      // the unsigned 32-bit `limit`
      {Type::u32, R"({"k": 0})", Json(0)},
      {Type::u32, R"({"k": 4294967295})", Json(4294967295u)},
      {Type::u32, R"({"k": -1})", std::nullopt, "invalid value: integer `-1`"},
      {Type::u32, R"({"k": 1.5})", std::nullopt, "invalid type: floating point `1.5`"},
      {Type::u32, R"({"k": 1e2})", std::nullopt, "invalid type: floating point"},
      {Type::u32, R"({"k": 100.0})", std::nullopt, "invalid type: floating point"},
      {Type::u32, R"({"k": 4294967296})", std::nullopt, "invalid value: integer `4294967296`"},
      {Type::u32, R"({"k": "5"})", std::nullopt, "invalid type: a string, expected an unsigned 32-bit integer"},
      {Type::u32, R"({"k": null})", std::nullopt, "invalid type: null"},
      {Type::u32, R"({"k": true})", std::nullopt, "invalid type: boolean `true`"},
      // the signed 64-bit `id`
      {Type::i64, R"({"k": -9223372036854775808})", Json(INT64_MIN)},
      {Type::i64, R"({"k": 9223372036854775807})", Json(INT64_MAX)},
      {Type::i64, R"({"k": 9223372036854775808})", std::nullopt, "invalid value: integer `9223372036854775808`"},
      {Type::i64, R"({"k": 1.5})", std::nullopt, "expected a signed 64-bit integer"},
      {Type::i64, R"({"k": "5"})", std::nullopt, "invalid type: a string"},
      {Type::i64, R"({"k": null})", std::nullopt, "invalid type: null"},
      // texts
      {Type::text, R"({"k": ""})", Json("")},
      {Type::text, R"({"k": " a\nb "})", Json(" a\nb ")},
      {Type::text, R"({"k": null})", std::nullopt, "invalid type: null, expected a string"},
      {Type::text, R"({"k": 5})", std::nullopt, "invalid type: integer `5`, expected a string"},
      {Type::text, R"({"k": ["a"]})", std::nullopt, "invalid type: a sequence"},
      // null only where the table allows it
      {Type::nullable_text, R"({"k": null})", Json(nullptr)},
      {Type::nullable_text, R"({"k": ""})", Json("")},
      {Type::nullable_text, R"({"k": 1})", std::nullopt, "expected a string or null"},
      {Type::nullable_text, R"({})", std::nullopt, "command cmd missing required key k"},
      // booleans
      {Type::boolean, R"({"k": false})", Json(false)},
      {Type::boolean, R"({"k": 0})", std::nullopt, "expected a boolean"},
      {Type::boolean, R"({"k": "true"})", std::nullopt, "expected a boolean"},
      // missing keys; keys no parameter names are ignored
      {Type::text, R"({})", std::nullopt, "command cmd missing required key k"},
      {Type::text, R"({"K": "x"})", std::nullopt, "missing required key k"},
      {Type::text, R"({"k": "x", "extra": [1, 2]})", Json("x")},
      {Type::u32, R"([5])", std::nullopt, "missing required key k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto got = read(c.type, Json::parse(c.args));
    if (c.accepted) {
      ASSERT_TRUE(got.has_value()) << got.error().what();
      EXPECT_EQ(*got, *c.accepted);
    } else {
      // On an unexpected acceptance the value that was read is printed, since there is no error
      // text to show.
      ASSERT_FALSE(got.has_value()) << got->dump();
      const std::string& text = got.error().what();
      // The opening names both the key and the command, whatever the reason; the row's own message
      // is searched for anywhere in the text.
      EXPECT_TRUE(text.starts_with("invalid args `k` for command `cmd`: ")) << text;
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
  }
}

TEST(ArgumentReaders, ConfigKeepsStoredFlagsTheRecordLeavesOut) {
  // These fields are set to values the incoming record does not mention. If reading started from a
  // fresh ZodConfig instead of `stored`, they would not be carried over and saving would lose
  // them.
  ZodConfig stored;
  stored.is_supporter = true;
  stored.output_mode_migrated = true;
  stored.hotkey = "Ctrl+K";
  Invocation inv{"update_config", Json::parse(R"({"config": {"theme": "dark", "unknown": 1}})"), "main", nullptr};
  auto read = read_config_arg(inv, "config", stored);
  ASSERT_TRUE(read.has_value()) << read.error().what();
  EXPECT_EQ(read->theme, "dark");
  EXPECT_TRUE(read->is_supporter);
  EXPECT_TRUE(read->output_mode_migrated);
  EXPECT_EQ(read->hotkey, "Ctrl+K");

  // A wrong type inside the record, a null record and a missing one are all refused with the same
  // opening, so none of them falls back silently to the stored configuration.
  for (const char* bad : {R"({"config": {"theme": 1}})", R"({"config": null})", R"({})"}) {
    SCOPED_TRACE(bad);
    Invocation b{"update_config", Json::parse(bad), "main", nullptr};
    auto refused = read_config_arg(b, "config", stored);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().what().starts_with("invalid args `config` for command `update_config`: "))
        << refused.error().what();
  }
}

}  // namespace
}  // namespace quor::commands
