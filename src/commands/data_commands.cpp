/*
 * Connects the page's history, dictionary and snippet commands to their stores. A body reads its
 * arguments, stops at the first one that cannot be read, checks and normalises the input where an
 * entry is being added, and only then calls the store. Lists come back as JSON arrays, and
 * commands that only change data answer with JSON null. Snippet triggers are folded the same way
 * when they are added and when they are removed, so both sides must change together.
 */
#include "commands/data_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "core/json_record.h"
#include "core/unicode.h"

namespace quor::commands {

namespace {

// A list of records in the order given, as the page receives it.
template <class T>
Json to_page_list(const std::vector<T>& items) {
  // Starting from an explicit array makes an empty list reach the page as [] rather than null.
  Json out = Json::array();
  for (const T& item : items) {
    json::OrderedValue record = item;
    out.push_back(Json(std::move(record)));
  }
  return out;
}

// The history page's rows, their texts moved into the answer rather than
// copied (a page is up to hundreds of dictations).
Json to_page_list(std::vector<HistoryEntry>&& entries) {
  Json out = Json::array();
  // Working on the underlying array allows the reserve and lets finished records be moved in
  // without regrowing the list.
  auto& list = out.get_ref<Json::array_t&>();
  list.reserve(entries.size());
  for (HistoryEntry& e : entries) {
    Json record = Json::object();
    auto& o = record.get_ref<Json::object_t&>();
    o.emplace("id", e.id);
    o.emplace("created_at", std::move(e.created_at));
    o.emplace("zod_name", std::move(e.zod_name));
    o.emplace("zod_dera", std::move(e.zod_dera));
    o.emplace("raw_text", std::move(e.raw_text));
    o.emplace("polished_text", std::move(e.polished_text));
    // A missing language or duration is written as null, so a record has the same eight keys
    // whether or not they are known.
    o.emplace("language", e.language ? Json(std::move(*e.language)) : Json(nullptr));
    o.emplace("duration_ms", e.duration_ms ? Json(*e.duration_ms) : Json(nullptr));
    list.push_back(std::move(record));
  }
  return out;
}

// Both numbers are read before the store is asked, so a bad offset costs no query. Moving the rows
// into to_page_list selects the overload that takes over their texts; passing them as an lvalue
// would select the copying template.
Result<Json> get_history(const CommandContext& ctx, const Invocation& inv) {
  auto limit = read_arg<std::uint32_t>(inv, "limit");
  if (!limit) return fail(limit.error());
  auto offset = read_arg<std::uint32_t>(inv, "offset");
  if (!offset) return fail(offset.error());
  auto rows = ctx.history.list(*limit, *offset);
  if (!rows) return fail(rows.error());
  return to_page_list(std::move(*rows));
}

// The store receives the checked entry, not the raw arguments, so the word is saved without its
// surrounding blanks.
Result<Json> add_dictionary_entry(const CommandContext& ctx, const Invocation& inv) {
  auto word = read_arg<std::string>(inv, "word");
  if (!word) return fail(word.error());
  auto pronunciation = read_arg<std::optional<std::string>>(inv, "pronunciation");
  if (!pronunciation) return fail(pronunciation.error());
  auto entry = check_dictionary_entry(*word, *pronunciation);
  if (!entry) return fail(entry.error());
  if (auto added = ctx.dictionary.add(entry->word, entry->pronunciation); !added) return fail(added.error());
  return nullptr;
}

Result<Json> remove_dictionary_entry(const CommandContext& ctx, const Invocation& inv) {
  auto id = read_arg<std::int64_t>(inv, "id");
  if (!id) return fail(id.error());
  if (auto removed = ctx.dictionary.remove(*id); !removed) return fail(removed.error());
  return nullptr;
}

// The time is taken from ctx.now() only once the snippet has passed its checks, and is handed to
// the store along with it.
Result<Json> add_snippet(const CommandContext& ctx, const Invocation& inv) {
  auto trigger = read_arg<std::string>(inv, "trigger");
  if (!trigger) return fail(trigger.error());
  auto body = read_arg<std::string>(inv, "body");
  if (!body) return fail(body.error());
  auto snippet = check_snippet(*trigger, *body);
  if (!snippet) return fail(snippet.error());
  if (auto added = ctx.snippets.add(snippet->trigger, snippet->body, ctx.now()); !added) return fail(added.error());
  return nullptr;
}

Result<Json> remove_snippet(const CommandContext& ctx, const Invocation& inv) {
  auto trigger = read_arg<std::string>(inv, "trigger");
  if (!trigger) return fail(trigger.error());
  // The typed trigger is folded as check_snippet folded it on adding, so " BRB " removes the
  // snippet stored as "brb". Passing the raw text would miss it.
  if (auto removed = ctx.snippets.remove(snippet_key(*trigger)); !removed) return fail(removed.error());
  return nullptr;
}

}  // namespace

// The word is measured after trimming, so 100 characters with blanks around them still pass. The
// pronunciation is measured and kept exactly as sent, blanks included; an absent one skips the
// check and stays absent.
Result<CheckedWord> check_dictionary_entry(std::string_view word, const std::optional<std::string>& pronunciation) {
  const std::string_view trimmed = unicode::trim(word);
  if (trimmed.empty()) return fail("Word cannot be empty");
  if (unicode::char_count(trimmed) > kMaxWordChars) return fail("Word is too long (max 100 characters)");
  if (pronunciation && unicode::char_count(*pronunciation) > kMaxPronunciationChars)
    return fail("Pronunciation is too long (max 100 characters)");
  return CheckedWord{std::string(trimmed), pronunciation};
}

// The trigger's length is counted on the trimmed text before lower-casing. A body of nothing but
// blanks is refused, but blanks around real text are kept and count towards the 2000. The checks
// run in order, so when both parts are bad the page sees the trigger's error.
Result<Snippet> check_snippet(std::string_view trigger, std::string_view body) {
  const std::string_view trimmed = unicode::trim(trigger);
  if (trimmed.empty()) return fail("Trigger cannot be empty");
  if (unicode::char_count(trimmed) > kMaxTriggerChars) return fail("Trigger is too long (max 100 characters)");
  if (unicode::is_blank(body)) return fail("Body cannot be empty");
  if (unicode::char_count(body) > kMaxSnippetBodyChars) return fail("Body is too long (max 2000 characters)");
  return Snippet{unicode::to_lower(trimmed), std::string(body)};
}

std::string snippet_key(std::string_view trigger) {
  return unicode::to_lower(unicode::trim(trigger));
}

void add_data_commands(Dispatcher& d, const CommandContext& ctx) {
  using Inv = const Invocation&;
  add_table_command(d, "get_history", CommandBody([&ctx](Inv inv) { return get_history(ctx, inv); }));
  add_table_command(d, "clear_history", CommandBody([&ctx](Inv) -> Result<Json> {
                      if (auto cleared = ctx.history.clear(); !cleared) return fail(cleared.error());
                      return nullptr;
                    }));
  add_table_command(d, "get_dictionary", CommandBody([&ctx](Inv) -> Result<Json> {
                      auto entries = ctx.dictionary.list();
                      if (!entries) return fail(entries.error());
                      // Passed as an lvalue, the entries go through the template overload, which
                      // converts each item as a whole instead of naming its fields.
                      return to_page_list(*entries);
                    }));
  add_table_command(d, "add_dictionary_entry", CommandBody([&ctx](Inv inv) { return add_dictionary_entry(ctx, inv); }));
  add_table_command(d, "remove_dictionary_entry",
                    CommandBody([&ctx](Inv inv) { return remove_dictionary_entry(ctx, inv); }));
  add_table_command(d, "get_snippets", CommandBody([&ctx](Inv) -> Result<Json> {
                      auto snippets = ctx.snippets.list();
                      if (!snippets) return fail(snippets.error());
                      return to_page_list(*snippets);
                    }));
  add_table_command(d, "add_snippet", CommandBody([&ctx](Inv inv) { return add_snippet(ctx, inv); }));
  add_table_command(d, "remove_snippet", CommandBody([&ctx](Inv inv) { return remove_snippet(ctx, inv); }));
}

}  // namespace quor::commands
